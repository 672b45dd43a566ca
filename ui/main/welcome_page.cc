/*
 * Lays out a title, a rule, a slogan and a hint in one column, and ends with kQuickTour when the
 * second soft key is pressed, so that the caller can tell it from "Ok", which is left to
 * DialogPage.
 */
#include "ui/main/welcome_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {

WelcomePage::WelcomePage(QWidget* owner) : DialogPage(274, owner) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Px(10), Px(14), Px(10), Px(10));
  layout->setSpacing(Px(8));
  auto* welcome = new QLabel(Res().Dialog(274, "welcome"), this);
  welcome->setWordWrap(true);
  auto* slogan = new QLabel(Res().Dialog(274, "slogan"), this);
  slogan->setWordWrap(true);
  slogan->setFont(SystemFont(11, false));
  auto* rule = MakeRule();
  AttachTitle(welcome, rule);
  // Set after AttachTitle so that this font is the one that stays.
  welcome->setFont(SystemFont(14, true));
  auto* hint = new QLabel(Res().Dialog(274, "hint"), this);
  hint->setWordWrap(true);
  layout->addWidget(welcome);
  layout->addWidget(rule);
  layout->addWidget(slogan);
  layout->addSpacing(Px(6));
  layout->addWidget(hint);
  layout->addStretch();
}

QString WelcomePage::Title() const { return Res().Text("app.title"); }

MenuBarSpec WelcomePage::MenuBar() const {
  return TwoKeyBar(kCommandOk, Res().Text("softkey.ok"), static_cast<uint32_t>(kQuickTour),
                   Res().Dialog(274, "quick_tour"));
}

// kQuickTour serves both as the soft key's command and as the dialog result.
bool WelcomePage::OnCommand(uint32_t id) {
  if (id == static_cast<uint32_t>(kQuickTour)) {
    EndDialog(kQuickTour);
    return true;
  }
  return DialogPage::OnCommand(id);
}

}  // namespace talvo::ui
