// A list box of texts, each with an object kept beside it that moves with
// it (the lock editor keeps each group's entry there, so equal titles
// never swap groups). Texts are the system's bytes; a sorted list box puts
// every new item in its place by text without regard to case, after any
// equal ones. Several items can be selected at once. A row too narrow
// for its text shows it whole in its tooltip.
#pragma once

#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

namespace pmw::forms {

class Form;

class ListBox : public QListWidget {
 public:
  ListBox(Form* form, QWidget* parent);

  void setSorted(bool sorted) { sorted_ = sorted; }
  bool sorted() const { return sorted_; }
  void setMultiSelect(bool multi);
  void setItemHeight(int height);

  // Appends an item; in a sorted list box it goes to its sorted place.
  // Returns its index.
  int addItem(const std::string& text, size_t object);
  struct Item {
    std::string text;
    size_t object = 0;
    // What the row shows, when not the text itself (a text that others
    // share, told apart); the list is sorted by the text all the same.
    std::string label;
  };
  // As addItem for each in turn, in one change of the list: thousands of
  // groups arrive in the time of a few.
  void addItems(const std::vector<Item>& items);
  // The selected items, last first, added to `to` as addItem adds them,
  // and taken out of this list; the rest keep their order.
  void moveSelectedTo(ListBox& to);
  // Every item added to `to` in list order, this list left empty.
  void moveAllTo(ListBox& to);

  std::string itemText(int index) const;
  size_t itemObject(int index) const;
  bool selected(int index) const;
  void setSelected(int index, bool selected);
  void deleteItem(int index);
  void clearItems();
  int itemCount() const { return count(); }

  std::function<void()> onDoubleClick;

 private:
  // An item with the key it is sorted by (its text in upper case), kept
  // beside the widget's rows, index for index.
  struct Row {
    std::string text, key;
    size_t object = 0;
    std::string label;  // "" when the text is shown
  };
  Row rowOf(const std::string& text, size_t object, const std::string& label = {}) const;
  // Where addItem puts a row of this key: after every row not greater.
  size_t placeOf(const std::string& key) const;
  // The rows as `rows` has them, in one change of the widget; the rows
  // marked in `selected` are selected, the current row is `current`.
  void replaceRows(std::vector<Row> rows, const std::vector<bool>& selected, int current);
  std::vector<bool> selectedRows() const;

  bool sorted_ = false;
  int itemHeight_ = 16;
  std::vector<Row> rows_;
};

}  // namespace pmw::forms
