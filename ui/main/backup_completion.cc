// The completion of a manual backup as far as the program has it: a failed backup shows
// its error (cancels are silent). The options' beep, report, turn-off and exit choices
// come with the options pages.
#include "ui/main/backup_completion.h"

#include "core/error_text.h"

namespace talvo::ui {

bool BackupCompletion(Project*, ErrorCode result, const BackupOperation*, Prompter* prompter, QWidget*) {
  if (result != err::kOk && result != err::kAborted && result != err::kOperationAbortedByCall) {
    ShowError(prompter, u"", u"", result);
  }
  return false;
}

}  // namespace talvo::ui
