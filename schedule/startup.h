#pragma once
// The entry of the main program: loads the options, runs the mode that the command line
// names, keeps scheduled runs apart, hands a request to a running instance, postpones a
// scheduled run that comes at a bad moment, and otherwise brings up the language
// resources, the storage cards, the project list, the custom controls and the main window,
// runs it, and tears everything down in reverse order.
//
// The windows are the program's user interface (StartupWindows); this side knows nothing
// of how they are drawn.
//
// Threading: the program's first thread, which becomes its window thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "schedule/language_module.h"
#include "schedule/start_request.h"

namespace talvo {

inline constexpr std::u16string_view kMainWindowClass = u"TALVO_BACKUP_CLASS";
inline constexpr std::u16string_view kApplicationTitle = u"Talvo Backup";
inline constexpr std::u16string_view kHelpFilePath = u"\\Windows\\TBackup.htm";
inline constexpr std::u16string_view kScheduledRunMutexName = u"TalvoNet\\TalvoBackup\\ScheduledBackup";
inline constexpr std::u16string_view kProgramFileName = u"TalvoBackup.exe";
// The value "Version" written at each interactive start.
inline constexpr uint32_t kProgramVersion = 210;
// The string resource that names the language of the resources in use.
inline constexpr uint32_t kLanguageNameString = 712;

// How long after its planned time a scheduled start still runs (24 hours).
inline constexpr uint64_t kScheduledStartLimit = 864000000000ULL;
// Postponements of a scheduled start, in 100-ns units.
inline constexpr uint64_t kBusyDelay = 1200000000ULL;        // 120 s
inline constexpr uint64_t kEarlyBootDelay = 300000000ULL;    // 30 s
// Below this tick count (ms since boot) a scheduled start waits for a card to appear.
inline constexpr uint32_t kEarlyBootTicks = 60000;

// What the entry point needs of the user interface.
class StartupWindows {
 public:
  virtual ~StartupWindows() = default;

  // Takes the language module (or the built-in resources) into use; lives until
  // FreeLanguageModule.
  virtual void UseLanguageModule(const LanguageModule& module) = 0;
  virtual void FreeLanguageModule() = 0;
  // String resource `id` of the resources in use.
  virtual std::u16string ResourceString(uint32_t id) = 0;
  virtual void RegisterControls() = 0;
  virtual void UnregisterControls() = 0;
  // The countdown of a scheduled start before any window exists; true: back up now.
  virtual bool DecideCountdown(StartRequest* request) = 0;
  // Creates the main frame for `request`; 0 and then `on_created` is called and the frame
  // runs until it is closed, or the system error of a failed creation.
  virtual ErrorCode RunMainWindow(const StartRequest& request, void (*on_created)()) = 0;
  // Destroys the main frame (also after a crash left it behind).
  virtual void DestroyMainWindow() = 0;
  // A message box with the error's text (no owner).
  virtual void ShowErrorBox(std::u16string_view text) = 0;
  // The crash message: caption "Talvo Backup crashed", the exception's name as text.
  virtual void ShowCrashBox(std::u16string_view exception_name) = 0;
};

// Runs the program for `command_line` (the arguments without the program path) and
// returns its exit code, which is 0 in every mode. `program_path` is the device path of
// the program file, beside which the language modules lie.
int RunProgram(std::u16string_view command_line, std::u16string_view program_path, StartupWindows* windows);

// Set by a scheduled run or a completed backup when the device is to be turned off right
// after the program has closed; read once at the very end. Window thread only.
void SetTurnOffOnExit(bool on);
bool TurnOffOnExit();

}  // namespace talvo
