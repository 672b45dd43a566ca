/*
 * Shows an information box saying that a window is not available, after dropping every '&'
 * mnemonic mark from its name.
 */
#include "ui/main/pending_windows.h"

#include "core/prompter.h"
#include "ui/framework/message_box.h"
#include "ui/framework/resources.h"

namespace talvo::ui {

void ShowWindowNotAvailable(QWidget* owner, const QString& window_name) {
  QString name = window_name;
  name.remove('&');
  ShowMessageBox(owner, Res().Message("not_available").arg(name), Res().Text("app.title"), kMbOk | kMbIconInformation);
}

}  // namespace talvo::ui
