#pragma once
// Starting a restore, on the thread that owns the project (the window thread, the
// command line): the checks and questions before it (StartRestore), the two ways its
// items are chosen (StartFullRestore, StartPartialRestore) with the common question
// whether applications are stopped, and the hand-over of the operation to the project's
// driver. The caller then attaches its listener and progress display
// (OperationDriver::AttachAndRun) and reads the results from the driver's
// RestoreOperation afterwards.
//
// Questions go to `owner`; null means nobody can be asked: the device time is taken as
// it is, a check that fails ends the start, the password must fit as given, and
// applications are not stopped.

#include <string>
#include <string_view>

#include "archive/secret_wipe.h"
#include "base/error_code.h"
#include "project/backup_item.h"
#include "restore/restore_services.h"

namespace talvo {

namespace platform {
class Device;
}
class OperationDriver;
class Project;
class Prompter;

inline constexpr std::u16string_view kDeviceTimeQuestion =
    u"Please make sure the device time is set up correctly:\n\n%s\n\nContinue with Restore?";
inline constexpr std::u16string_view kFullRestoreQuestion =
    u"Full Restore should be performed after a hard reset and after closing open documents.\n\nStop running "
    u"applications?\n(This action minimizes restore conflicts and is recommended.)";
inline constexpr std::u16string_view kPartialRestoreDatabaseQuestion =
    u"Stop running applications?\n(Email client will be stopped if needed.)\n\nIn case of PIM data or other "
    u"databases this action is recommended.\n\n(Save open documents!)";
inline constexpr std::u16string_view kPartialRestoreQuestion =
    u"Stop running applications?\n(Email client will be stopped if needed.)\n\nIf you are sure there will be no "
    u"conflict, choose Yes. (Save open documents!)\n\nOtherwise use No.";
inline constexpr std::u16string_view kExactCopyHelp =
    u"If there are files that are only on device, but not in backup, then these files will be deleted.\n\nThis "
    u"option is disallowed for incomplete backups, i.e. when some files were excluded.";

// The steps before the restore dialog: the device-time question, the set's quick
// integrity check, the compatibility of the set with the device, the set's password.
// The project's password in memory is cleared; *password comes in as the caller's (from
// a file or the environment; empty: ask) and goes out as the one that fits the set.
// 0 to go on; 0x20000073 when a question was declined or the password prompt cancelled;
// 1323 when the password does not fit and nobody can be asked.
ErrorCode StartRestore(platform::Device& device, Project* project, std::u16string_view set_path, Prompter* owner,
                       std::u16string* password);

// Whether "Force exact backup copy" is allowed for the set: only when nothing was left out
// of it (its backup used the whole default selection).
bool ExactCopyAllowed(std::u16string_view set_path);

// What the two restores start from.
struct RestoreStart {
  ~RestoreStart() { WipeSecret(&password); }

  std::u16string set_path;
  std::u16string password;     // as StartRestore left it; the operation takes its own copy
  bool exact_copy = false;     // full restores only
  RestoreServices services;    // null members: the defaults
  Prompter* owner = nullptr;   // also asked from the worker (old-format messages)
};

// Every item of the set, then the common question with the full-restore text. 0 and a
// suspended worker; 170 while an operation runs; 87 for an exact copy the set does not
// allow; 8 or the set walk's error (nothing started); 0x20000073 when the question was
// cancelled or the set holds nothing to restore.
ErrorCode StartFullRestore(OperationDriver* driver, platform::Device& device, const RestoreStart& start);

// The selected items of `items` (read from the set, restore/set_items.h), then the
// common question with the partial-restore text. Results as above.
ErrorCode StartPartialRestore(OperationDriver* driver, platform::Device& device, const RestoreStart& start,
                              ItemList items);

}  // namespace talvo
