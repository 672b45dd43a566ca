#pragma once
// A tabbed dialog: its pages as tabs in their list order, each titled by the string with
// the page's template number. "Done" (32783) or ok asks every page in order to store and
// check its values; the first page that refuses becomes the current tab and keeps the
// sheet open (its message has been shown), and the pages after it store nothing. "Cancel"
// (32782) closes without storing.
//
// Ownership: the sheet owns its pages. Threading: the window thread.

#include <QTabWidget>

#include <memory>
#include <vector>

#include "ui/framework/dialog_page.h"

namespace talvo::ui {

class PropertySheet : public DialogPage {
  Q_OBJECT

 public:
  // `title_string` is the string resource of the sheet's title.
  PropertySheet(int title_string, QWidget* owner);
  ~PropertySheet() override;

  // Appends a page; the sheet takes it.
  void AddPage(std::unique_ptr<DialogPage> page);
  size_t page_count() const { return pages_.size(); }
  DialogPage* page(size_t index) const { return pages_[index].get(); }
  DialogPage* current_page() const;
  void SetCurrentPage(size_t index);
  QTabWidget* tabs() const { return tabs_; }

  QString Title() const override;
  MenuBarSpec MenuBar() const override;
  bool OnCommand(uint32_t id) override;

  // Asks every page in order; true when all accepted.
  bool StoreAll();

 private:
  int title_string_;
  QTabWidget* tabs_;
  std::vector<std::unique_ptr<DialogPage>> pages_;
};

}  // namespace talvo::ui
