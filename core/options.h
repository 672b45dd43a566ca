#pragma once
// The program-wide options, kept under HKEY_LOCAL_MACHINE\Software\Talvo\Backup\Options:
// loaded once at start-up, changed by the options pages, saved when the program ends
// normally or a page is applied.
//
// Threading: read and written by the window thread (the command line's main thread). An
// operation's worker reads the copy its operation took when it was started
// (engine/operation.h), not the instance.

#include <cstdint>

namespace talvo {

struct Options {
  uint32_t AdvancedMode = 0;
  uint32_t AllowSchedule = 0;
  uint32_t NoAbort = 0;
  uint32_t NoCountdown = 0;
  uint32_t TurnOff = 0;
  uint32_t Flags = 0;
  uint8_t BeepAfterBackup = 0;
  uint8_t ExitAfterBackup = 0;
  uint32_t ReportAfterBackup = 0;
  uint8_t TurnOffAfterBackup = 0;
  uint8_t MinSchedulerPower = 0;
  uint32_t Project = 0;
  uint32_t UsePIN = 0;
  uint8_t PIN[64] = {};  // the SIM PIN, scrambled
  uint8_t TraceLevel = 0;
};

// Interactive backups run without the progress display when set in Flags.
inline constexpr uint32_t kOptionFlagNoProgress = 0x0200;

// The process-wide instance.
Options& GlobalOptions();

// Fills `options` with the defaults, then reads every stored value; false (defaults
// kept, trace threshold untouched) when the key cannot be opened. Copies TraceLevel into
// the trace threshold.
bool LoadOptions(Options* options);
// Writes every value, flushes and closes; false when the key cannot be created.
bool SaveOptions(const Options& options);

}  // namespace talvo
