#pragma once
// The platform's save-file dialog: the name of the file, its type (the one filter the
// caller gives) and the folder it goes into, picked in a list of the current folder's
// subfolders and files of that type. Tapping a folder opens it, ".." goes up to the
// parent, tapping a file takes its name. "Save" ends the page with the folder and the
// name (the filter's extension added to a name without one); "Cancel" ends it without.
// A name the file system cannot take is refused with "Invalid file name" and the page
// stays open.
//
// Threading: the window thread. The folders are read through the current device.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <string>

#include "ui/framework/dialog_page.h"

namespace talvo::ui {

class SaveFilePage : public DialogPage {
  Q_OBJECT

 public:
  // `folder` ends in a backslash (a missing one is added); `extension` without the dot
  // ("txt").
  SaveFilePage(const QString& title, const QString& filter_name, const QString& extension, std::u16string folder,
               const QString& name, QWidget* owner);

  QLineEdit* name_edit() const { return name_; }
  QListWidget* folder_list() const { return list_; }
  QLabel* folder_line() const { return folder_line_; }
  const std::u16string& folder() const { return folder_; }
  // The file chosen, once "Save" ended the page.
  const std::u16string& path() const { return path_; }

  // Opens the folder `entry` of the list (".." the parent); false when it is no folder
  // of the list.
  bool OpenEntry(const QString& entry);

  QString Title() const override { return title_; }
  MenuBarSpec MenuBar() const override;
  bool OnCommand(uint32_t id) override;
  void OnInitDialog() override;

 private:
  void ListFolder();
  bool Save();

  QString title_;
  QString extension_;
  std::u16string folder_;
  std::u16string path_;
  QLineEdit* name_;
  QLabel* folder_line_;
  QListWidget* list_;
};

}  // namespace talvo::ui
