#pragma once
// The main program's command line: one string, compared as a whole (never split into
// words), keywords without regard to case. Anything that is no keyword is the scheduled
// time of a scheduled backup.
//
// Pure functions; thread-safe.

#include <string>
#include <string_view>

namespace talvo {

enum class StartMode {
  kInteractive,  // empty command line
  kInstall,      // "install": logs that it was installed, then acts as "reschedule"
  kReschedule,   // "reschedule": recompute the next alarm, then quit
  kTurnOff,      // "turnoff": turn the device off, then quit
  kRestorePin,   // begins with "RestorePIN": unlock the SIM, then quit
  kScheduled,    // anything else: the scheduled time of a backup
};

StartMode ClassifyCommandLine(std::u16string_view command_line);

// The text of the start banner in the trace log ("TBackup start", "Reschedule", ...).
std::u16string_view StartBanner(StartMode mode);

// The command line that the host hands the program as separate arguments, as the one
// string the program reads: the arguments joined by single blanks.
std::u16string JoinArguments(int argc, char** argv, int first);

}  // namespace talvo
