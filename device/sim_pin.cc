/*
 * Keeps a SIM PIN scrambled in the options and uses it to unlock the SIM when the program is
 * started for that purpose. RegisterPinRestore leaves a start-up shortcut, and
 * HandleRestorePinCommand, run later, unscrambles the PIN, tries the unlock and deletes the
 * shortcut. Both take the folder from StartupFolder, so the file removed is the one written.
 */
#include "device/sim_pin.h"

#include <cstring>

#include "archive/password_scrambler.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "core/options.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "platform/fs/shell_folders.h"
#include "platform/power/sim_card.h"

namespace talvo {

std::u16string GetPin(const Options& options) {
  uint8_t field[kPasswordFieldSize];
  // A local copy is unscrambled, so the options keep the scrambled form.
  std::memcpy(field, options.PIN, sizeof field);
  field[kPasswordFieldSize - 2] = 0;  // the 32nd code unit ends the text
  field[kPasswordFieldSize - 1] = 0;
  ScramblePassword(field, ScrambleDirection::kUnscramble);
  return GetPasswordField(field);
}

bool SetPin(Options* options, std::u16string_view pin) {
  // The upper limit of 30 leaves two of the field's 32 code units free for the end of the text.
  if (pin.size() < 3 || pin.size() > 30) return false;
  uint8_t field[kPasswordFieldSize];
  PutPasswordField(pin, field);
  ScramblePassword(field, ScrambleDirection::kScramble);
  std::memcpy(options->PIN, field, sizeof field);
  return true;
}

// A SIM that can't be opened or asked counts as not locked, so RegisterPinRestore then writes no
// shortcut.
bool IsSimPinLockEnabled(platform::Device& device) {
  platform::SimCard& sim = device.sim();
  if (sim.Open() != err::kOk) {
    TraceLog::log(0, u"Can't open SIM\n");
    return false;
  }
  bool enabled = false;
  if (sim.GetLockingStatus(platform::kSimFacilityPin, &enabled) != err::kOk) {
    TraceLog::log(0, u"SIM locking unsupported\n");
    enabled = false;
  }
  return enabled;
}

bool RestoreSimPin(platform::Device& device, std::u16string_view pin) {
  TraceLog::log(0, u"Restoring PIN\n");
  platform::SimCard& sim = device.sim();
  if (sim.Open() != err::kOk) {
    TraceLog::log(0, u"Cant open SIM\n");
    return false;
  }
  uint32_t state = 0;
  if (sim.GetPhoneLockedState(&state) != err::kOk) {
    TraceLog::log(0, u"Cant get SIM state\n");
    return false;
  }
  // A wrong PIN uses up one of the SIM's few tries, so a SIM that is ready is not sent one.
  if (state == platform::kSimStateReady) {
    TraceLog::log(0, u"SIM already unlocked\n");
    return true;
  }
  TraceLog::log(0, sim.UnlockPhone(pin) == err::kOk ? u"SIM unlocked\n" : u"Cant unlock SIM\n");
  return true;
}

std::u16string StartupFolder(platform::Device& device) {
  std::u16string folder;
  // An empty folder is treated like a failure, which also keeps back() below from being called on
  // an empty string.
  if (platform::GetSpecialFolder(device, platform::kFolderStartup, &folder) != err::kOk || folder.empty()) {
    return u"\\Windows\\StartUp\\";
  }
  if (folder.back() != u'\\') folder += u'\\';
  return folder;
}

ErrorCode RegisterPinRestore(platform::Device& device, const Options& options) {
  // Having nothing to register counts as success.
  if (!options.UsePIN || !IsSimPinLockEnabled(device)) return err::kOk;
  std::u16string programs;
  if (platform::GetSpecialFolder(device, platform::kFolderProgramFiles, &programs) != err::kOk || programs.empty()) {
    programs = u"\\Program Files\\";
  }
  if (programs.back() != u'\\') programs += u'\\';
  std::string folder = Utf16ToAnsi(programs);
  if (folder.size() > 260) folder.resize(260);
  const std::string text = "0#\"" + folder + "Talvo Backup\\TalvoBackup.exe\" RestorePIN";
  const ErrorCode e = WriteWholeFile(StartupFolder(device) + std::u16string(kPinShortcutName), text.data(), text.size());
  if (e == err::kOk) TraceLog::log(0, u"SIM restore registered\n");
  return e;
}

int HandleRestorePinCommand(platform::Device& device, const Options& options) {
  if (options.UsePIN) (void)RestoreSimPin(device, GetPin(options));  // logged; the shortcut goes in any case
  (void)device.files().DeleteFile(StartupFolder(device) + std::u16string(kPinShortcutName));
  return 1;
}

}  // namespace talvo
