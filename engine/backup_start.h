#pragma once
// Starting the two backup operations: the set and the password are settled on the
// starter's thread (asking the user where needed) before the worker is created; the
// caller then attaches its listener and progress display (OperationDriver::AttachAndRun).
//
// Threading: the thread that owns the project (the window thread, the command line).

#include <string_view>

#include "base/error_code.h"

namespace talvo {

class OperationDriver;
class Prompter;

// A backup started by the user, into a new set or, with `update`, into `set_path` (the
// newest set when empty; without any set the backup goes to a new one). `password` is the
// caller's (typed in a window, read from a file or the environment); empty: the project's
// in memory. The operation keeps its own copy of the settled password, which also stays
// in the project's memory for the next backup. `owner` is asked
// for the set's password and, later, the free-space question; null means nobody can be
// asked. A project that encrypts but has no password in memory asks for a new one when
// the set has none to check it against (no set, or a set without a marker), so that
// nothing is written in the clear. 0 and a suspended worker; 170 while an operation runs;
// 12000 when the user cancelled the password prompt, 1323 when the password does not fit
// or is missing and nobody can be asked, 1324 for a stored password over the limit;
// another error of looking for the newest set.
[[nodiscard]] ErrorCode StartBackup(OperationDriver* driver, bool update, std::u16string_view set_path,
                                    std::u16string_view password, Prompter* owner);

// A scheduled backup: no set, nobody to ask. 0 and a suspended worker, or 170.
[[nodiscard]] ErrorCode StartAutoBackup(OperationDriver* driver);

}  // namespace talvo
