#pragma once
// Small standard pages: a line of text to type (the password of a set, the new name of a
// project, dialog 263), a choice from a list, and the HTML window (dialog 264) that shows
// reports and logs with two soft keys of the caller's choice.
//
// Threading: the window thread.

#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>

#include "ui/framework/dialog_page.h"

namespace talvo::ui {

class TextPromptPage : public DialogPage {
  Q_OBJECT

 public:
  TextPromptPage(const QString& title, const QString& prompt, int max_length, bool masked, QWidget* owner);
  QLineEdit* edit() const { return edit_; }
  QString Title() const override { return title_; }
  MenuBarSpec MenuBar() const override;
  void OnInitDialog() override;

 private:
  QString title_;
  QLineEdit* edit_;
};

class ChoicePage : public DialogPage {
  Q_OBJECT

 public:
  ChoicePage(const QString& title, const QString& prompt, const QStringList& choices, int selected, QWidget* owner);
  QListWidget* list() const { return list_; }
  QString Title() const override { return title_; }
  MenuBarSpec MenuBar() const override;

 private:
  QString title_;
  QListWidget* list_;
};

class HtmlWindow : public DialogPage {
  Q_OBJECT

 public:
  // The soft keys send `left_id` and `right_id` (0: no key); either ends the window with
  // its command as the result.
  HtmlWindow(const QString& title, const QString& html, uint32_t left_id, const QString& left, uint32_t right_id,
             const QString& right, QWidget* owner);
  QTextBrowser* browser() const { return browser_; }
  QString Title() const override { return title_; }
  MenuBarSpec MenuBar() const override { return bar_; }
  bool OnCommand(uint32_t id) override;

 private:
  QString title_;
  QTextBrowser* browser_;
  MenuBarSpec bar_;
};

}  // namespace talvo::ui
