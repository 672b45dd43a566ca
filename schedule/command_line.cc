/*
 * Maps the command line to a start mode, gives each mode its banner, and builds the line from
 * separate arguments.
 */
#include "schedule/command_line.h"

#include "base/text.h"

namespace talvo {

// Keywords must match the whole line except RestorePIN, which is a prefix; "install now" therefore
// counts as kScheduled.
StartMode ClassifyCommandLine(std::u16string_view line) {
  if (line.empty()) return StartMode::kInteractive;
  if (EqualsNoCase(line, u"install")) return StartMode::kInstall;
  if (EqualsNoCase(line, u"reschedule")) return StartMode::kReschedule;
  if (EqualsNoCase(line, u"turnoff")) return StartMode::kTurnOff;
  if (StartsWithNoCase(line, u"RestorePIN")) return StartMode::kRestorePin;
  return StartMode::kScheduled;
}

std::u16string_view StartBanner(StartMode mode) {
  switch (mode) {
    case StartMode::kInteractive: return u"TBackup start";
    case StartMode::kInstall:
    case StartMode::kReschedule: return u"Reschedule";
    case StartMode::kTurnOff: return u"TurnOff";
    case StartMode::kRestorePin: return u"RestorePIN";
    case StartMode::kScheduled: return u"ScheduledBackup";
  }
  return u"TBackup start";
}

// Starting at or beyond argc yields an empty line, which classifies as kInteractive.
std::u16string JoinArguments(int argc, char** argv, int first) {
  std::u16string line;
  for (int i = first; i < argc; ++i) {
    if (i > first) line += u' ';
    line += FromUtf8(argv[i]);
  }
  return line;
}

}  // namespace talvo
