#include "platform/forms/list_box.h"

#include "platform/forms/form.h"
#include "platform/forms/qt_text.h"
#include "platform/text.h"

namespace pmw::forms {

namespace {
constexpr int kBytesRole = Qt::UserRole;
constexpr int kObjectRole = Qt::UserRole + 1;
}  // namespace

ListBox::ListBox(Form* form, QWidget* parent) : QListWidget(parent) {
  setSortingEnabled(false);  // the place of an item is ours to choose
  setUniformItemSizes(true);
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

int ListBox::addItem(const std::string& text, size_t object) {
  int at = count();
  if (sorted_) {
    // After the last item whose text is not greater, so equal texts keep
    // the order in which they came.
    std::string key = UpperCase(text);
    at = 0;
    for (int i = count(); i > 0; --i) {
      if (UpperCase(itemText(i - 1)) <= key) {
        at = i;
        break;
      }
    }
  }
  auto* item = new QListWidgetItem(ToQt(text));
  item->setData(kBytesRole, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  item->setData(kObjectRole, QVariant::fromValue<qulonglong>(object));
  item->setSizeHint(QSize(0, itemHeight_));
  insertItem(at, item);
  return at;
}

std::string ListBox::itemText(int index) const {
  QByteArray bytes = item(index)->data(kBytesRole).toByteArray();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

size_t ListBox::itemObject(int index) const {
  return static_cast<size_t>(item(index)->data(kObjectRole).toULongLong());
}

bool ListBox::selected(int index) const { return item(index)->isSelected(); }

void ListBox::setSelected(int index, bool on) { item(index)->setSelected(on); }

void ListBox::deleteItem(int index) { delete takeItem(index); }

void ListBox::clearItems() { clear(); }

}  // namespace pmw::forms
