#include "device/stop_applications.h"

#include <algorithm>
#include <memory>

#include "base/text.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "platform/process/process_table.h"
#include "platform/services/service_manager.h"
#include "platform/shell/shell_service.h"

namespace talvo {
namespace {

// Passed over both when windows are closed and when processes are terminated. Among them are parts
// of Windows CE that the device can't run without, such as the kernel NK.exe and the window system
// gwes.exe.
constexpr const char16_t* kNeverStoppedProcesses[] = {
    u"NK.exe",       u"filesys.exe",  u"shell32.exe",          u"device.exe",
    u"gwes.exe",     u"services.exe", u"cprog.exe",            u"connmgr.exe",
    u"srvtrust.exe", u"Biotouch.exe", u"BatteryIndicator.exe", u"KeypadStatusIndicator.exe",
    u"LargeDisplayStart.exe",
};

// Compared with the name of the service's registry key, not with the device name built from its
// prefix and index.
constexpr const char16_t* kNeverStoppedServices[] = {
    u"CallerID",    u"SNAPI",           u"NOTIFY",         u"LASSD",        u"DTPT",         u"credsvc",
    u"BTHIDSvc",    u"USSD",            u"SMSReceiver",    u"HandsFree",    u"BTIcon",       u"ScreenRotate",
    u"HTTPD",       u"MSMQD",           u"OBEX",           u"UssdNoteSvc",  u"BarringService", u"BthAsPlugin",
    u"USSD_Service", u"BTAGSVC",        u"AUROUTER",       u"Speaker",      u"RefreshDlg",   u"HTCDispSrvc",
    u"EnlargeStartMenu", u"AltKeys",    u"TaskManager",    u"Trusted",      u"SWMMGMTSERVICE", u"Keypad",
    u"PushInternetEngine",
};

// The quotation marks belong to the name: an item whose key lacks them does not match.
constexpr const char16_t* kExcludedTodayItems[] = {u"\"\u30E2\u30FC\u30C9\u8A2D\u5B9A\""};

bool InList(const std::vector<std::u16string>& list, std::u16string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const std::u16string& s) { return EqualsNoCase(s, name); });
}

// Taking the array by reference lets N come from its type, so a table can grow without a separate
// count.
template <size_t N>
bool InTable(const char16_t* const (&table)[N], std::u16string_view name) {
  return std::any_of(std::begin(table), std::end(table), [&](const char16_t* s) { return EqualsNoCase(s, name); });
}

void SetPercent(StopAppsProgress* progress, int percent) {
  if (progress != nullptr) progress->SetPhasePercent(percent);
}

// Without a progress object there is no one to cancel, so the work goes on.
ErrorCode CancelOf(StopAppsProgress* progress) { return progress != nullptr ? progress->CancelRequest() : 0; }

// Sets *ok because the returned 0 alone can't tell a stored 0 from a value of the wrong type or
// size.
uint32_t DwordOf(const platform::RegValue& value, bool* ok) {
  *ok = value.type == platform::kRegDword && value.data.size() == 4;
  if (!*ok) return 0;
  return value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<uint32_t>(value.data[3]) << 24;
}

// One outcome of a close request, after waiting for the process to end.
bool Outcome(platform::Device& device, platform::ProcessHandle& process, uint32_t hwnd, const char16_t* label) {
  // True ends the escalation in CloseProcessWindow; false lets it go on to the next, harder
  // message.
  if (process.Wait(1000)) {
    TraceLog::log(1, label);
    return true;
  }
  // The window has gone though its process lives on. That is enough here, since both callers of
  // CloseProcessWindow look for a surviving process afterwards and terminate it.
  if (!device.processes().IsWindow(hwnd)) {
    TraceLog::log(1, u" -> %s; AppStillRuns", label);
    return true;
  }
  return false;
}

}  // namespace

bool IsNeverStoppedProcess(std::u16string_view exe_name) { return InTable(kNeverStoppedProcesses, exe_name); }
bool IsNeverStoppedService(std::u16string_view key_name) { return InTable(kNeverStoppedServices, key_name); }

// Tries one message after another and stops at the first that works. A window that resists them
// all costs about 2.1 s: 100 ms after the command, then up to 1 s each after WM_CLOSE and WM_QUIT.
// Nothing is returned, so callers check the process themselves.
void CloseProcessWindow(platform::Device& device, uint32_t hwnd, uint32_t pid) {
  platform::ProcessTable& table = device.processes();
  platform::WindowEntry window;
  // The caller's window list is a snapshot, and this window may have gone since, perhaps along
  // with one closed before it.
  if (table.GetWindow(hwnd, &window) != err::kOk) return;
  if (window.owner != 0) {
    platform::WindowEntry owner;
    // An owner in another process does not count, because closing this process's windows would not
    // reach it.
    if (table.GetWindow(window.owner, &owner) == err::kOk && owner.pid == pid) return;  // closing the owner closes it
  }
  std::unique_ptr<platform::ProcessHandle> process;
  // Opened before any message goes out, because Outcome waits on this handle. If the process can't
  // be opened, the window is logged and left alone.
  const ErrorCode opened = table.Open(pid, &process);
  const std::u16string path = opened == err::kOk ? process->image() : u"";
  TraceLog::log(1, u"\n %s, hWnd:%x, cls:'%s', ttl:'%s' PID:%x", path, hwnd, window.class_name.substr(0, 79),
                window.title.substr(0, 79), pid);
  if (opened != err::kOk) return;
  (void)table.PostMessage(hwnd, platform::kWmCommand, kCloseCommandId, 0);  // a window may be gone already
  device.clock().Sleep(100);
  if (!table.IsWindow(hwnd)) return;
  (void)table.PostMessage(hwnd, platform::kWmClose, 0, 0);
  if (Outcome(device, *process, hwnd, u"WM_CLOSEd")) return;
  (void)table.PostMessage(hwnd, platform::kWmQuit, 0, 0);
  if (Outcome(device, *process, hwnd, u"WM_QUITed")) return;
  TraceLog::log(1, u" -> can't close by WM_CLOSE/WM_QUIT");
}

// Picks candidates from one process snapshot, closes their windows, then terminates those still
// running. Returns the snapshot's error or the cancel code; a process that can't be terminated is
// logged and does not fail the step.
ErrorCode CloseProcesses(platform::Device& device, uint32_t window_count, StopAppsProgress* progress,
                         const std::vector<std::u16string>& process_exceptions) {
  platform::ProcessTable& table = device.processes();
  TraceLog::log(1, u"Scan processes\n");
  std::vector<platform::ProcessEntry> processes;
  if (const ErrorCode e = table.Snapshot(&processes)) {
    TraceLog::log(0, u"ProcessScan -> Err 0x%x\n", e);
    return e;
  }
  // Left out of the candidates below, or the program would close its own windows and then end
  // itself.
  const uint32_t self = table.CurrentProcessId();
  std::vector<uint32_t> candidates;
  candidates.reserve(20);
  for (const platform::ProcessEntry& p : processes) {
    // Tested before the built-in list, so a process on both is logged as the user's exclusion.
    if (InList(process_exceptions, p.exe_name)) {
      TraceLog::log(1, u"  %s ExcludedByUser\n", p.exe_name);
    } else if (!IsNeverStoppedProcess(p.exe_name) && p.pid != self) {
      candidates.push_back(p.pid);
    }
  }

  TraceLog::log(0, u"\nClosingWindows");
  std::vector<platform::WindowEntry> windows;
  ErrorCode cancel = err::kOk;
  // If the windows can't be listed, closing is skipped and the candidates go straight to
  // termination.
  if (table.EnumWindows(&windows) == err::kOk) {
    // At least 1, because it is the divisor of the percentage.
    const uint32_t n = std::max<uint32_t>(window_count, 1);
    uint32_t k = 0;
    for (const platform::WindowEntry& w : windows) {
      // Asked before each window, so a cancel waits for at most one window's closing steps.
      if ((cancel = CancelOf(progress)) != err::kOk) break;
      if (std::find(candidates.begin(), candidates.end(), w.pid) != candidates.end()) {
        CloseProcessWindow(device, w.hwnd, w.pid);
      }
      // Windows that are passed over count too, so the bar follows the whole list. With
      // window_count 10, the fourth window (k = 3) shows 30.
      SetPercent(progress, static_cast<int>(k * 100 / n));
      ++k;
    }
  }
  TraceLog::log(1, u"\nWindowsClosed\n");
  // Returning here spares the processes whose windows did not close: the termination below is not
  // reached.
  if (cancel != err::kOk) {
    TraceLog::log(0, u"Aborted\n");
    return cancel;
  }

  // Whatever still runs, with a window that would not close or without any, ends now.
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    std::unique_ptr<platform::ProcessHandle> process;
    if (table.Open(*it, &process) != err::kOk) continue;
    // Another exit code means the process has ended, for instance because its windows were closed
    // above.
    if (process->ExitCode() != platform::kStillActive) continue;
    TraceLog::log(0, u"\nZAP %s -> ", process->image());
    TraceLog::log(0, process->Terminate(0) == err::kOk ? u"killed\n" : u"failed\n");
  }
  return err::kOk;
}

// For each subkey, builds a device name from Prefix and Index, asks for the handle behind it and
// deregisters that. A problem with one service is logged and the next is tried; failing to open,
// query or enumerate the services key ends the step with that error.
ErrorCode StopServices(platform::Device& device, const std::vector<std::u16string>& service_exceptions) {
  platform::Registry& registry = device.registry();
  platform::RegKey services;
  if (const ErrorCode e = registry.OpenKey(platform::RegKey::Root(platform::RegRoot::kLocalMachine),
                                           platform::kServicesKey, false, &services)) {
    return e;
  }
  platform::RegKeyInfo info;
  ErrorCode status = registry.QueryInfo(services, &info);
  if (status != err::kOk) return status;
  // The names first: deregistering changes nothing in the registry, but the list is
  // taken as it stood when the step began.
  for (uint32_t i = 0; i < info.subkeys; ++i) {
    std::u16string name;
    status = registry.EnumKey(services, i, &name);
    if (status != err::kOk) {
      TraceLog::logError(0, u" EnumKeysError", status);
      break;
    }
    // Both exclusion tests need just the key's name, so they come before the service's own key is
    // opened.
    if (InList(service_exceptions, name)) {
      TraceLog::log(1, u" %s ExcludedByUser\n", name);
      continue;
    }
    if (IsNeverStoppedService(name)) {
      TraceLog::log(1, u" %s Skipped\n", name);
      continue;
    }
    TraceLog::log(0, u"%s ", name);
    platform::RegKey key;
    if (registry.OpenKey(services, name, false, &key) != err::kOk) {
      TraceLog::log(0, u"BadRegistry\n");
      continue;
    }
    platform::RegValue prefix, index_value;
    // Without a text Prefix no device name can be built, and so no handle found.
    if (registry.QueryValue(key, u"Prefix", &prefix) != err::kOk ||
        (prefix.type != platform::kRegSz && prefix.type != platform::kRegExpandSz)) {
      TraceLog::log(0, u"NoPrefix(CantStop)\n");
      continue;
    }
    bool ok = false;
    // A missing or malformed Index counts as 0.
    const uint32_t index = registry.QueryValue(key, u"Index", &index_value) == err::kOk ? DwordOf(index_value, &ok) : 0;
    // Windows CE device names have three letters, a number and a colon, so a longer Prefix is cut:
    // HTP with Index 0 gives HTP0:.
    const std::u16string prefix_text = platform::RegDataToString(prefix.data).substr(0, 3);
    const std::u16string device_name = prefix_text + FromUtf8(std::to_string(index)) + u":";
    TraceLog::log(1, u" [%s] ", device_name);
    const uint32_t handle = device.services().GetServiceHandle(device_name);
    if (handle == 0 || handle == platform::kInvalidServiceHandle) {
      TraceLog::log(0, u"ErrNoHandle\n");
      continue;
    }
    if (const ErrorCode e = device.services().DeregisterService(handle)) {
      TraceLog::log(0, u"Err 0x%x\n", e);
    } else {
      TraceLog::log(0, u"Stopped\n");
    }
    status = err::kOk;
  }
  return status;
}

// Works by a detour through the registry: sets Enabled to 0 for the items that are on, broadcasts
// a settings change while they read as off, then writes the old values back. The stored settings
// thus end as they began, provided the writes succeed.
void UnloadTodayItems(platform::Device& device) {
  device.ResetIdleTimer();
  platform::Registry& registry = device.registry();
  const platform::RegKey machine = platform::RegKey::Root(platform::RegRoot::kLocalMachine);
  platform::RegKey items;
  if (registry.OpenKey(machine, kTodayItemsKey, false, &items) != err::kOk) return;
  // Holds what the restore needs: the open key, and the old number, which may be something other
  // than 1.
  struct Disabled {
    platform::RegKey key;
    uint32_t enabled;
  };
  std::vector<Disabled> disabled;
  disabled.reserve(20);
  // Walking by index stays valid because the loop changes values inside the subkeys and adds or
  // removes no subkey. The first failed call, which includes the end of the list, stops it.
  for (uint32_t i = 0;; ++i) {
    std::u16string name;
    if (registry.EnumKey(items, i, &name) != err::kOk) break;
    if (InTable(kExcludedTodayItems, name)) {
      TraceLog::log(0, u" TS:Excluded \"%s\" \n", name);
      continue;
    }
    platform::RegKey key;
    // The name is appended without a separator, so this relies on kTodayItemsKey ending in a
    // backslash.
    if (registry.OpenKey(machine, std::u16string(kTodayItemsKey) + name + u"\\", true, &key) != err::kOk) continue;
    platform::RegValue value;
    bool ok = false;
    const uint32_t enabled = registry.QueryValue(key, u"Enabled", &value) == err::kOk ? DwordOf(value, &ok) : 0;
    // An item that is already off, or has no proper DWORD, is left untouched and so needs no
    // restoring.
    if (!ok || enabled == 0) continue;
    const auto zero = platform::RegDwordData(0);
    if (registry.SetValue(key, u"Enabled", platform::kRegDword, zero.data(), zero.size()) != err::kOk) continue;
    TraceLog::log(0, u" Stopped \"%s\" \n", name);
    // Recorded after the write has succeeded, so the restore touches just the items changed here.
    disabled.push_back(Disabled{key, enabled});
  }
  // With nothing changed there is nothing to announce, and the broadcast is spared.
  if (disabled.empty()) return;
  TraceLog::log(1, u"Broadcast WM_WININICHANGE\n");
  (void)device.processes().Broadcast(platform::kWmWinIniChange, kTodayRefreshParam, 0, 5000);  // best effort
  TraceLog::log(1, u"Restoring plugins\n");
  // Has to come after the broadcast: restored earlier, the items would read as enabled again while
  // the message is handled.
  for (const Disabled& d : disabled) {
    const auto data = platform::RegDwordData(d.enabled);
    (void)registry.SetValue(d.key, u"Enabled", platform::kRegDword, data.data(), data.size());  // nothing else to try
  }
}

ErrorCode StopApps(platform::Device& device, StopAppsProgress* progress, std::u16string_view program_path) {
  TraceLog::log(0, u"\n\n-- Stopping apps --\n\n");
  TraceLog::log(0, u"Stopping ActiveSync... ");
  (void)device.shell().StopActiveSync();  // the shell's result is not looked at
  TraceLog::log(0, u"ok\n");

  std::vector<platform::WindowEntry> windows;
  (void)device.processes().EnumWindows(&windows);  // none counted: the steps still run
  const uint32_t n = static_cast<uint32_t>(windows.size()) + 2;
  SetPercent(progress, 0);

  const StopExceptions exceptions = LoadStopExceptions(device, program_path);
  if (!exceptions.processes.empty() || !exceptions.services.empty()) {
    TraceLog::log(0, u"UserExcluded %d apps, %d serv", static_cast<int>(exceptions.processes.size()),
                  static_cast<int>(exceptions.services.size()));
  }
  if (const ErrorCode e = CloseProcesses(device, n, progress, exceptions.processes)) return e;

  SetPercent(progress, static_cast<int>((n - 2) * 100 / n));
  TraceLog::log(0, u"\nStop services\n");
  (void)StopServices(device, exceptions.services);  // a registry failure skips the step only

  SetPercent(progress, static_cast<int>((n - 1) * 100 / n));
  TraceLog::log(0, u"\nStop today plugins\n");
  UnloadTodayItems(device);

  SetPercent(progress, 0);
  TraceLog::log(2, u"\nStill running:\n");
  std::vector<platform::ProcessEntry> still;
  if (device.processes().Snapshot(&still) == err::kOk) {
    for (const platform::ProcessEntry& p : still) TraceLog::log(2, u" %s\n", p.exe_name);
  }
  TraceLog::log(0, u"\n-- EndStopApps --\n\n");
  return err::kOk;
}

// True when this call terminated tmail.exe itself. False covers the other outcomes: it was not
// running, it ended once its windows were closed, or it could not be opened or terminated.
bool StopEmailApps(platform::Device& device) {
  TraceLog::log(0, u"\nStopEmailApps()\n");
  platform::ProcessTable& table = device.processes();
  std::vector<platform::ProcessEntry> processes;
  uint32_t pid = 0;
  std::u16string exe;
  if (table.Snapshot(&processes) == err::kOk) {
    // The first match is taken; a pid of 0 afterwards means none was found, and both steps below
    // are skipped.
    for (const platform::ProcessEntry& p : processes) {
      if (EqualsNoCase(p.exe_name, u"tmail.exe")) {
        pid = p.pid;
        exe = p.exe_name;
        break;
      }
    }
  }
  if (pid != 0) {
    std::vector<platform::WindowEntry> windows;
    if (table.EnumWindows(&windows) == err::kOk) {
      for (const platform::WindowEntry& w : windows) {
        if (w.pid == pid) CloseProcessWindow(device, w.hwnd, pid);
      }
    }
  }
  bool result = false;
  if (pid != 0) {
    std::unique_ptr<platform::ProcessHandle> process;
    // Looked at after the windows had their chance to close, so a program that ended by itself is
    // not terminated.
    if (table.Open(pid, &process) == err::kOk && process->ExitCode() == platform::kStillActive) {
      if (const ErrorCode e = process->Terminate(0)) {
        TraceLog::log(1, u"%s -> could not be killed [Err 0x%x]\n", exe, e);
      } else {
        TraceLog::log(1, u"%s -> killed\n", exe);
        result = true;
      }
    }
  }
  TraceLog::log(0, u"\nStopEmailApps() -> %d\n", result ? 1 : 0);
  return result;
}

}  // namespace talvo
