#pragma once
// What follows a backup that the user started from the main window or a backup sets view,
// once its progress window has closed: the result, and what the options ask for after a
// backup. True when the program is to exit.
//
// Threading: the window thread.

#include "base/error_code.h"
#include "engine/backup_operation.h"

class QWidget;

namespace talvo {
class Prompter;
}

namespace talvo::ui {

// `backup` is the operation that ran, or null when it could not start.
bool BackupCompletion(Project* project, ErrorCode result, const BackupOperation* backup, Prompter* prompter,
                      QWidget* owner);

}  // namespace talvo::ui
