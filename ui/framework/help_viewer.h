#pragma once
// The help viewer: the device's help file (an HTML file on the device) shown at an anchor
// in a full-screen window of its own that stays open beside the program's windows until
// the user closes it. One viewer at a time; opening another anchor reuses it.
//
// Threading: the window thread.

#include <QPointer>
#include <QTextBrowser>

#include "ui/framework/dialog_page.h"

namespace talvo::ui {

class HelpViewer : public DialogPage {
  Q_OBJECT

 public:
  // Opens (or brings forward) the viewer for "file:PATH#ANCHOR".
  static HelpViewer* Open(const QString& argument, QWidget* owner);
  // The open viewer, or null.
  static HelpViewer* Current();

  QString Title() const override;
  MenuBarSpec MenuBar() const override;
  bool OnCommand(uint32_t id) override;
  QTextBrowser* browser() const { return browser_; }
  const QString& anchor() const { return anchor_; }
  void Close();

 signals:
  void closed();

 private:
  explicit HelpViewer(QWidget* owner);
  void Show(const QString& argument);

  void OnCloseRequest() override { Close(); }

  QTextBrowser* browser_;
  QString anchor_;
};

}  // namespace talvo::ui
