#include "platform/forms/list_box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

#include "platform/forms/form.h"
#include "platform/forms/qt_text.h"
#include "platform/text.h"

namespace pmw::forms {

namespace {

// Every row of one height, without a size hint stored in each item; a
// row whose text is cut off at the list's width shows it whole in its
// tooltip, above the row's own tooltip if it has one.
class RowHeight : public QStyledItemDelegate {
 public:
  RowHeight(const int& height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
  // As wide as the list shows (a text too long is cut off there, and
  // shown whole in its tooltip), never a row to scroll sideways to.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
      return QSize(view->viewport()->width(), height_);
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height_);
  }
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid() || !cutOff(option, index))
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString own = index.data(Qt::ToolTipRole).toString();
    const QString text = index.data(Qt::DisplayRole).toString();
    QToolTip::showText(event->globalPos(), own.isEmpty() ? text : text + QLatin1Char('\n') + own,
                       view->viewport(), option.rect);
    return true;
  }

 private:
  // Whether the row's text is wider than the room the style draws it in
  // (which elides what does not fit).
  bool cutOff(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QWidget* widget = o.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &o, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return o.fontMetrics.horizontalAdvance(o.text) > room.width() - 2 * margin;
  }

 private:
  const int& height_;
};

}  // namespace

ListBox::ListBox(Form* form, QWidget* parent) : QListWidget(parent) {
  setSortingEnabled(false);  // the place of an item is ours to choose
  setUniformItemSizes(true);
  // Every row is the list's width, laid out again when that changes.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setResizeMode(QListView::Adjust);
  setItemDelegate(new RowHeight(itemHeight_, this));
  connect(this, &QListWidget::itemDoubleClicked, this, [this, form] {
    form->dispatch([this] {
      if (onDoubleClick) onDoubleClick();
    });
  });
}

void ListBox::setMultiSelect(bool multi) {
  setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                         : QAbstractItemView::SingleSelection);
}

void ListBox::setItemHeight(int height) { itemHeight_ = height; }

ListBox::Row ListBox::rowOf(const std::string& text, size_t object, const std::string& label) const {
  return Row{text, sorted_ ? UpperCase(text) : std::string(), object, label};
}

size_t ListBox::placeOf(const std::string& key) const {
  if (!sorted_) return rows_.size();
  auto at = std::upper_bound(rows_.begin(), rows_.end(), key,
                             [](const std::string& k, const Row& r) { return k < r.key; });
  return static_cast<size_t>(at - rows_.begin());
}

int ListBox::addItem(const std::string& text, size_t object) {
  Row row = rowOf(text, object);
  const size_t at = placeOf(row.key);
  rows_.insert(rows_.begin() + static_cast<long>(at), row);
  insertItem(static_cast<int>(at), new QListWidgetItem(ToQt(text)));
  return static_cast<int>(at);
}

std::vector<bool> ListBox::selectedRows() const {
  std::vector<bool> marks(rows_.size(), false);
  for (const QModelIndex& index : selectionModel()->selectedIndexes())
    marks[static_cast<size_t>(index.row())] = true;
  return marks;
}

void ListBox::replaceRows(std::vector<Row> rows, const std::vector<bool>& selected, int current) {
  QStringList labels;
  labels.reserve(static_cast<qsizetype>(rows.size()));
  for (const Row& r : rows) labels.push_back(ToQt(r.label.empty() ? r.text : r.label));
  clear();
  rows_ = std::move(rows);
  insertItems(0, labels);
  if (current >= 0) selectionModel()->setCurrentIndex(model()->index(current, 0), QItemSelectionModel::NoUpdate);
  QItemSelection selection;
  for (size_t i = 0; i < selected.size();) {
    if (!selected[i]) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j + 1 < selected.size() && selected[j + 1]) ++j;
    selection.select(model()->index(static_cast<int>(i), 0), model()->index(static_cast<int>(j), 0));
    i = j + 1;
  }
  if (!selection.isEmpty()) selectionModel()->select(selection, QItemSelectionModel::Select);
}

void ListBox::addItems(const std::vector<Item>& items) {
  if (items.empty()) return;
  // Added one by one, each goes after every row not greater: a stable
  // merge of the new rows, sorted stably, into the sorted old ones.
  std::vector<Row> unsorted;
  unsorted.reserve(items.size());
  for (const Item& item : items) unsorted.push_back(rowOf(item.text, item.object, item.label));
  // Sorted by moving numbers, not rows.
  std::vector<size_t> order(unsorted.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (sorted_)
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return unsorted[a].key < unsorted[b].key; });
  std::vector<Row> added;
  added.reserve(unsorted.size());
  for (size_t i : order) added.push_back(std::move(unsorted[i]));
  const std::vector<bool> wasSelected = selectedRows();
  std::vector<Row> rows;
  std::vector<bool> selected;
  rows.reserve(rows_.size() + added.size());
  selected.reserve(rows_.size() + added.size());
  int current = -1;
  const int oldCurrent = currentRow();
  size_t a = 0;
  for (size_t i = 0; i <= rows_.size(); ++i) {
    // The new rows that go before old row i: those less than it.
    while (a < added.size() && (i == rows_.size() || (sorted_ && added[a].key < rows_[i].key))) {
      rows.push_back(std::move(added[a++]));
      selected.push_back(false);
    }
    if (i == rows_.size()) break;
    if (static_cast<int>(i) == oldCurrent) current = static_cast<int>(rows.size());
    rows.push_back(std::move(rows_[i]));
    selected.push_back(wasSelected[i]);
  }
  replaceRows(std::move(rows), selected, current);
}

void ListBox::moveSelectedTo(ListBox& to) {
  const std::vector<bool> marks = selectedRows();
  std::vector<Item> moving;
  std::vector<Row> staying;
  for (size_t i = rows_.size(); i-- > 0;)
    if (marks[i]) moving.push_back(Item{rows_[i].text, rows_[i].object, rows_[i].label});
  if (moving.empty()) return;
  // The current row goes where deleting the rows before it would take it.
  int current = currentRow(), removedBefore = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!marks[i]) {
      staying.push_back(std::move(rows_[i]));
      continue;
    }
    if (static_cast<int>(i) < current) ++removedBefore;
  }
  if (current >= 0) current = std::min<int>(current - removedBefore, static_cast<int>(staying.size()) - 1);
  to.addItems(moving);
  replaceRows(std::move(staying), std::vector<bool>(), current);
}

void ListBox::moveAllTo(ListBox& to) {
  std::vector<Item> all;
  all.reserve(rows_.size());
  for (const Row& r : rows_) all.push_back(Item{r.text, r.object, r.label});
  to.addItems(all);
  clearItems();
}

std::string ListBox::itemText(int index) const { return rows_.at(static_cast<size_t>(index)).text; }

size_t ListBox::itemObject(int index) const { return rows_.at(static_cast<size_t>(index)).object; }

bool ListBox::selected(int index) const { return item(index)->isSelected(); }

void ListBox::setSelected(int index, bool on) { item(index)->setSelected(on); }

void ListBox::deleteItem(int index) {
  rows_.erase(rows_.begin() + index);
  delete takeItem(index);
}

void ListBox::clearItems() {
  rows_.clear();
  clear();
}

}  // namespace pmw::forms
