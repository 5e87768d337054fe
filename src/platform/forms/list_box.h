// A list box of texts, each with an object kept beside it that moves with
// it (the lock editor keeps each group's entry there, so equal titles
// never swap groups). Texts are the system's bytes; a sorted list box puts
// every new item in its place by text without regard to case, after any
// equal ones. Several items can be selected at once.
#pragma once

#include <QListWidget>
#include <functional>
#include <string>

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
  std::string itemText(int index) const;
  size_t itemObject(int index) const;
  bool selected(int index) const;
  void setSelected(int index, bool selected);
  void deleteItem(int index);
  void clearItems();
  int itemCount() const { return count(); }

  std::function<void()> onDoubleClick;

 private:
  bool sorted_ = false;
  int itemHeight_ = 16;
};

}  // namespace pmw::forms
