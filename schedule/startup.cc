/*
 * Carries one start of the program from command line to exit. RunProgram classifies the arguments
 * and then handles a command at once, reschedules, passes the request to a running instance, or
 * goes on to RunWindows, which brings the interface up, runs the main window under a crash guard
 * and takes it down. A scheduled start has further gates to pass first: its age, the mutex, a busy
 * device, early boot and the countdown. The turn-off flag is shared state: the scheduled run can
 * set it, and it is acted on only after teardown.
 */
#include "schedule/startup.h"

#include "base/filetime.h"
#include "core/card_list.h"
#include "core/error_text.h"
#include "core/options.h"
#include "core/random.h"
#include "core/registry_key.h"
#include "core/trace_log.h"
#include "device/program_location.h"
#include "platform/device.h"
#include "project/project_list.h"
#include "schedule/alarms.h"
#include "schedule/command_line.h"
#include "schedule/crash_guard.h"
#include "schedule/device_link.h"
#include "schedule/next_run_time.h"
#include "schedule/notice_bubbles.h"

namespace talvo {
namespace {

bool g_turn_off_on_exit = false;

constexpr char16_t kBannerPrefix[] = u"\n*****************************\n";

platform::Clock& DeviceClock() { return platform::CurrentDevice()->clock(); }

// "reschedule", also for "install" and for a scheduled time that is too old.
void RescheduleUnlessRunning(bool instance_running) {
  if (instance_running) {
    TraceLog::log(0, u"CantReschedule - AppRunning\n");
    return;
  }
  TraceLog::log(0, u"Rescheduling\n");
  RefreshCardList();
  Reschedule();
}

void LogScheduledFor(FileTime time) {
  TraceLog::log(0, u"Scheduled for: %s\n", FormatAlarmTime(time));
}

// The frame-created callback takes no argument, so the windows reach it through this pointer,
// which RunWindows sets just around the guarded run.
StartupWindows* g_windows = nullptr;

void OnMainFrameCreated() {
  RegistryKey key(kProgramKeyPath);
  // These values are not essential: if the key does not open, the start goes on without them.
  if (!key.open(u"", true)) return;
  key.setDword(u"Version", kProgramVersion);
  key.setString(u"Language", g_windows->ResourceString(kLanguageNameString));
  key.close();
}

struct MainWindowRun {
  StartupWindows* windows;
  const StartRequest* request;
  // Keeps kOk when an exception cuts the body short, so RunWindows looks at the exception before
  // this value.
  ErrorCode created = err::kOk;
};

void RunMainWindowBody(void* context) {
  auto* run = static_cast<MainWindowRun*>(context);
  run->created = run->windows->RunMainWindow(*run->request, &OnMainFrameCreated);
}

// Steps 10 to 15: the interactive part of the program. True when the options are to be
// saved (the loop ended normally).
bool RunWindows(const StartRequest& request, bool options_were_read, StartupWindows* windows,
                std::u16string_view program_path) {
  TraceLog::log(2, u"InitLangModule\n");
  windows->UseLanguageModule(LoadLanguageModule(program_path, u"Backup", u"Lang\\Backup"));

  TraceLog::log(2, u"Read cards\n");
  RefreshCardList();
  Projects().GetProjectList();
  // Needs the project list loaded just above: when no options were read, two or more projects
  // switch the advanced mode on.
  if (!options_were_read && Projects().size() > 1) GlobalOptions().AdvancedMode = 1;

  TraceLog::log(2, u"Register controls\n");
  windows->RegisterControls();
  // The device's imaging library has no counterpart here: Qt reads the images.

  TraceLog::log(2, u"Create main frame\n");
  g_windows = windows;
  MainWindowRun run{windows, &request};
  const uint32_t exception = RunGuarded(&RunMainWindowBody, &run);
  bool save = false;
  if (exception != 0) {
    const char16_t* name = ExceptionName(exception);
    windows->ShowCrashBox(name);
    TraceLog::log(0, u"CRASH: %s\n", name);
  } else if (run.created != err::kOk) {
    TraceLog::logError(0, u"CantCreateMainFrame", run.created);
    windows->ShowErrorBox(ErrorText(run.created));
  } else {
    TraceLog::log(2, u"Save settings\n");
    save = true;
  }
  g_windows = nullptr;
  // The teardown from here on runs after a normal end, a failed creation and a crash alike; only
  // `save` differs.
  windows->DestroyMainWindow();
  TraceLog::log(2, u"Exiting\n");
  windows->UnregisterControls();
  windows->FreeLanguageModule();
  return save;
}

}  // namespace

void SetTurnOffOnExit(bool on) { g_turn_off_on_exit = on; }
bool TurnOffOnExit() { return g_turn_off_on_exit; }

int RunProgram(std::u16string_view command_line, std::u16string_view program_path, StartupWindows* windows) {
  g_turn_off_on_exit = false;
  SetRunningProgramPath(program_path);
  InstallNoticeBubbles();
  const bool options_were_read = LoadOptions(&GlobalOptions());
  const StartMode mode = ClassifyCommandLine(command_line);
  TraceLog::logStamped(0, kBannerPrefix, StartBanner(mode));
  SeedRandom(DeviceClock().TickCount());

  if (mode == StartMode::kTurnOff) {
    HandleTurnOffCommand();
    return 0;
  }
  // Only constructed here; just the scheduled starts take it, further down.
  ScheduledRunMutex mutex;
  if (mode == StartMode::kRestorePin) {
    HandleRestorePinCommand();
  } else {
    std::unique_ptr<RunningInstance> running = FindRunningInstance();
    StartRequest request;
    request.isScheduled = 0;
    request.scheduledTime = kNoScheduledTime;
    bool quit = false;
    if (mode == StartMode::kInstall || mode == StartMode::kReschedule) {
      if (mode == StartMode::kInstall) TraceLog::log(0, u"\nINSTALLED\n");
      RescheduleUnlessRunning(running != nullptr);
      quit = true;
    } else if (mode == StartMode::kScheduled) {
      // In this mode the command line itself is the hexadecimal time.
      const FileTime planned = ParseScheduledTime(command_line);
      LogScheduledFor(planned);
      const FileTime now = DeviceClock().LocalNow();
      // Compared without overflow: a planned time near the top of the range never wraps.
      if (planned >= now || now - planned <= kScheduledStartLimit) {
        request.isScheduled = 1;
        request.scheduledTime = planned;
      } else {
        TraceLog::log(0, u"Schedule TOO OLD\n");
        RescheduleUnlessRunning(running != nullptr);
        quit = true;
      }
    }
    if (!quit && request.isScheduled) {
      // Taken before the busy test, so a second scheduled start quits here without setting an
      // alarm of its own.
      if (!mutex.Take()) {
        TraceLog::log(0, u"QUIT: Scheduled TBackup running\n");
        quit = true;
      } else if (IsDeviceBusy()) {
        TraceLog::log(0, u"QUIT: DeviceBusy\n");
        // The delay is 120 s, but the original planned time is passed along, since IsDueNow
        // accepts only exact slots.
        SetAlarmIn(kBusyDelay, request.scheduledTime);
        mutex.Release();
        quit = true;
      }
    }
    if (!quit && running != nullptr) {
      if (request.isScheduled) {
        TraceLog::log(0, u"Switching to running TBackup\n");
        // DecideCountdown has not been called at this point, so `countdownPassed` is still 0 in
        // the request sent.
        running->SendStartRequest(request);
        TraceLog::log(1, u"QUIT: AppAlreadyRunning\n");
        mutex.Release();
      } else {
        running->BringToFront();
        TraceLog::log(1, u"QUIT: AppAlreadyRunning\n");
      }
      quit = true;
    }
    if (quit) return 0;

    bool run_windows = true;
    if (request.isScheduled) {
      // A postponement needs both a tick count below 60000 and no card: a start 20 s after boot
      // with a card present goes straight on.
      if (DeviceClock().TickCount() < kEarlyBootTicks) {
        RefreshCardList();
        if (CardCount() == 0) {
          TraceLog::log(0, u"Too early after boot; wait 30 secs\n");
          SetAlarmIn(kEarlyBootDelay, request.scheduledTime);
          // No return here: control falls through to the end line and the release at the bottom.
          run_windows = false;
        }
      }
      // Gets the request by pointer, so what the countdown step writes there reaches the main
      // window.
      if (run_windows && !windows->DecideCountdown(&request)) {
        mutex.Release();
        return 0;
      }
    }
    if (run_windows) {
      if (RunWindows(request, options_were_read, windows, program_path)) SaveOptions(GlobalOptions());
      mutex.Release();
      if (g_turn_off_on_exit) {
        TraceLog::logStamped(1, nullptr, u"Turning off");
        TurnOffDevice();
      }
    }
  }
  TraceLog::logStamped(0, nullptr, u"TBackup end\n");
  // Also reached after an earlier release, or without the mutex ever having been taken, as with
  // kRestorePin.
  mutex.Release();
  return 0;
}

}  // namespace talvo
