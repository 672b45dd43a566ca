#pragma once
// The windows of the main window's commands that are not part of the program yet. Each
// command that needs one tells the user so; the dialogs replace these calls one by one.
//
// Threading: the window thread.

#include <QString>

class QWidget;

namespace talvo::ui {

// "<window> is not available yet." with the window's name as the menu shows it.
void ShowWindowNotAvailable(QWidget* owner, const QString& window_name);

}  // namespace talvo::ui
