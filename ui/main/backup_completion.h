#pragma once
// What follows a backup that the user started from the main window or a backup sets view,
// once its progress window has closed: a failed backup shows its error (cancels are
// silent); a backup that ran is followed by what the options ask for: the beep, the
// summary (with the report behind "Details"), the exit of the program and the turn-off of
// the device; a backup that stopped applications ends with the device's reset. True when
// the program is to exit.
//
// Threading: the window thread.

#include <cstdint>

#include "base/error_code.h"
#include "core/options.h"
#include "engine/backup_operation.h"

class QWidget;

namespace talvo {
class Prompter;
}

namespace talvo::ui {

// A backup longer than 30 s (in 100-ns units).
inline constexpr uint64_t kLongBackup = 300000000;
bool IsLongBackup(uint64_t duration);

struct CompletionDecision {
  bool beep = false;
  bool report = false;
  bool exit = false;
  bool turn_off_on_exit = false;     // the start-up turns the device off after the program closed
  bool turn_off_later = false;       // five seconds from now
  bool turn_off_after_reset = false;
};

// The decisions of the options for a backup that ran: `item_failed` when an item ended
// other than backed up or unchanged.
CompletionDecision DecideCompletion(const Options& options, bool item_failed, uint64_t duration, bool reset_required);

// `backup` is the operation that ran, or null when it could not start.
bool BackupCompletion(Project* project, ErrorCode result, const BackupOperation* backup, Prompter* prompter,
                      QWidget* owner);

}  // namespace talvo::ui
