#pragma once
// tbackup's exit codes, the same for every command (the overview of --help lists them).

#include "base/error_code.h"

namespace talvo::cli {

inline constexpr int kExitOk = 0;            // success
inline constexpr int kExitFailure = 1;       // failure
inline constexpr int kExitUsage = 2;         // a wrong command line
inline constexpr int kExitPartial = 3;       // done, but some items failed
inline constexpr int kExitNotFound = 10;     // no such device, project, card or set
inline constexpr int kExitPassword = 12;     // a wrong or missing password
inline constexpr int kExitInterrupted = 130; // stopped by Ctrl-C (SIGINT)

// The exit code for an operation's result: 0 for 0; 10 for the codes that say something
// named is not there (2, 3, 4312, card not available); 12 for a wrong or ill-formed
// password (1323, 1324); 130 for 12000 when Ctrl-C asked for it (WasInterrupted), else 1.
int ExitCodeFor(ErrorCode code);

// The overview's lines about the exit codes.
inline constexpr char kExitCodesHelp[] =
    "Exit codes: 0 success, 1 failure, 2 wrong usage, 3 some items failed, 10 no such device,\n"
    "project, card or set, 12 wrong or missing password, 130 interrupted (Ctrl-C).\n";

}  // namespace talvo::cli
