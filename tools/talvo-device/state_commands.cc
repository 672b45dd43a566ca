// power, phone, sim: the device's power, phone state and SIM card, to drive and watch.

#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/power/power_service.h"
#include "platform/power/sim_card.h"
#include "platform/shell/shell_service.h"
#include "tools/talvo-device/arguments.h"
#include "tools/talvo-device/commands.h"

namespace talvo::devtool {
namespace {

// The options that change something and the plain display exclude each other in practice: once
// RunPower has changed or triggered anything, it ends without printing the state.
constexpr const char* kPowerHelp =
    "usage: talvo-device power [--mains | --battery PERCENT] [--unknown] [--button] [--activity]\n"
    "\n"
    "Without options, shows the power source and charge, the system power state, the\n"
    "suspend timeouts in force, the idle time and the power-button events.\n"
    "  --mains            the device runs on its charger\n"
    "  --battery PERCENT  the device runs on its battery, charged PERCENT (0-100)\n"
    "  --unknown          the device reports no power status at all\n"
    "  --button           presses and releases the power button (turns the device off or on)\n"
    "  --activity         the user touched the device (resets the idle timer)\n";

constexpr const char* kPhoneHelp =
    "usage: talvo-device phone [--ring | --call | --hang-up] [--status HEX] [--sync on|off]\n"
    "\n"
    "Without options, shows the phone and ActiveSync state of HKLM\\System\\State and whether\n"
    "the shell shows its Start icon (a program's full-screen window may hide it).\n"
    "  --ring        a call comes in (Status bit 0x10000)\n"
    "  --call        a call is active (Active Call Count 1, Status bit 0x20000000)\n"
    "  --hang-up     no call: clears both\n"
    "  --status HEX  sets the whole Status value\n"
    "  --sync on|off ActiveSync synchronises or not\n";

constexpr const char* kSimHelp =
    "usage: talvo-device sim [--present | --absent] [--lock on|off] [--pin PIN]\n"
    "                        [--locked | --ready] [--lock-query on|off]\n"
    "\n"
    "Without options, shows the SIM card. A card whose PIN lock is on waits for its PIN\n"
    "after every reset of the device.\n"
    "  --present, --absent   a card is in the device or not\n"
    "  --lock on|off         its PIN lock\n"
    "  --pin PIN             its PIN (4 to 8 digits)\n"
    "  --locked, --ready     it waits for the PIN now, or is unlocked\n"
    "  --lock-query on|off   whether it reports its locking status\n";

// Bits of the phone's Status value. The other bits are left alone by --ring, --call and --hang-up.
constexpr uint32_t kRinging = 0x10000;
constexpr uint32_t kCallActive = 0x20000000;

// The common start of the three commands. It returns -1 to go on, otherwise the exit code to
// return at once, which is success after --help. Unlike reg and set, these commands take options
// only, so a stray word is a usage error.
int Parse(const std::vector<std::string>& args, std::initializer_list<std::string_view> with_value,
          std::initializer_list<std::string_view> flags, const char* name, const char* help,
          ToolContext& context, ParsedArgs* p) {
  std::string error;
  if (!ParseArgs(args, with_value, flags, p, &error)) return context.Usage(error, name);
  if (p->help) {
    std::fputs(help, context.out());
    return kExitOk;
  }
  if (!p->positional.empty()) return context.Usage(std::string(name) + " takes no arguments", name);
  return -1;
}

// Accepts exactly "on" and "off" in lower case. For other text it returns false and leaves *value
// as it was.
bool OnOff(const std::string& text, bool* value) {
  if (text == "on") *value = true;
  else if (text == "off") *value = false;
  else return false;
  return true;
}

int RunPower(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {"--battery"}, {"--mains", "--unknown", "--button", "--activity"}, "power", kPowerHelp,
                     context, &p);
      rc >= 0) {
    return rc;
  }
  if (p.Has("--mains") && p.Has("--battery")) return context.Usage("--mains and --battery exclude each other", "power");
  // -1 means that --battery was not given. 0 cannot serve for that, because an empty battery is a
  // valid setting.
  int64_t percent = -1;
  if (const std::string* v = p.Value("--battery")) {
    if (!ParseSigned(*v, &percent) || percent < 0 || percent > 100) {
      return context.Usage("--battery needs a percentage from 0 to 100", "power");
    }
  }
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::PowerService& power = device->power();
  const bool change = p.Has("--mains") || percent >= 0 || p.Has("--unknown");
  // The status is read, altered and written back whole. With --battery 40 the line status becomes
  // offline and the charge 40; with --mains only the line status changes and the charge stays as
  // it was read.
  if (change) {
    platform::PowerStatus status;
    (void)power.GetPowerStatus(&status);  // keeps what is not changed; unknown keeps the defaults
    if (p.Has("--mains")) status.ac_line_status = platform::kAcLineOnline;
    if (percent >= 0) {
      status.ac_line_status = platform::kAcLineOffline;
      status.battery_life_percent = static_cast<uint8_t>(percent);
    }
    // The second argument tells whether the status is known. --unknown makes it false, and it may
    // be combined with --mains or --battery.
    if (ErrorCode e = power.SetPowerStatus(status, !p.Has("--unknown"))) return context.Fail("power", e);
  }
  // One press is two notifications, in this order. If the first fails, the release is not sent.
  if (p.Has("--button")) {
    if (ErrorCode e = power.PowerPolicyNotify(platform::kPowerButtonPressed, 0)) return context.Fail("power", e);
    if (ErrorCode e = power.PowerPolicyNotify(platform::kPowerButtonReleased, 0)) return context.Fail("power", e);
  }
  if (p.Has("--activity")) device->ResetIdleTimer();
  // Every option of the command leads to this return, so the report below appears only for a bare
  // "power".
  if (change || p.Has("--button") || p.Has("--activity")) return kExitOk;

  FILE* out = context.out();
  platform::PowerStatus status;
  // A failure here is shown as a line of the report, because having no power status is a state
  // that --unknown sets on purpose. The later calls have no such meaning and end the command with
  // their error.
  if (power.GetPowerStatus(&status) != err::kOk) {
    std::fprintf(out, "Power:          unknown (no power status)\n");
  } else if (status.ac_line_status & 1) {
    std::fprintf(out, "Power:          mains\n");
  } else {
    std::fprintf(out, "Power:          battery, %u%%\n", status.battery_life_percent);
  }
  std::u16string name;
  uint32_t flags = 0;
  if (ErrorCode e = power.GetSystemPowerState(&name, &flags)) return context.Fail("power", e);
  bool suspended = false;
  if (ErrorCode e = power.IsSuspended(&suspended)) return context.Fail("power", e);
  std::fprintf(out, "Power state:    %s (0x%08x)%s\n", ToUtf8(name).c_str(), flags,
               suspended ? ", suspended" : "");
  platform::SuspendTimeouts timeouts;
  if (ErrorCode e = power.ActiveTimeouts(&timeouts)) return context.Fail("power", e);
  std::fprintf(out, "Suspend after:  %u s on battery, %u s on mains (0: never)\n", timeouts.battery_seconds,
               timeouts.mains_seconds);
  uint32_t last = 0;
  if (ErrorCode e = power.LastIdleReset(&last)) return context.Fail("power", e);
  // Ticks are milliseconds, so 90500 ticks since the last reset print as 90 s; the division drops
  // the rest.
  std::fprintf(out, "Idle:           %u s\n", (device->clock().TickCount() - last) / 1000);
  std::vector<platform::PowerEvent> events;
  if (ErrorCode e = power.Events(&events)) return context.Fail("power", e);
  for (const platform::PowerEvent& ev : events) {
    // Only the two button messages get a name. Others print as "notification", and the raw message
    // number and data follow in each case.
    const char* what = ev.message == platform::kPowerButtonPressed    ? "power button pressed"
                       : ev.message == platform::kPowerButtonReleased ? "power button released"
                                                                       : "notification";
    std::fprintf(out, "Event:          tick %u: %s (%u, data %u)\n", ev.tick, what, ev.message, ev.data);
  }
  return kExitOk;
}

// Reads a value under HKEY_LOCAL_MACHINE. A missing value, a failed read and data that is not four
// bytes long all give 0, so callers cannot tell these from a stored 0. Only the length is checked,
// not the type.
uint32_t ReadDword(platform::Registry& registry, const char16_t* key, const char16_t* name) {
  platform::RegValue value;
  if (registry.GetValue(platform::RegRoot::kLocalMachine, key, name, &value) != err::kOk || value.data.size() != 4) {
    return 0;
  }
  // The lowest byte comes first: 00 00 01 00 gives 0x10000, the ringing bit. The top byte is cast
  // before its shift, because a byte of 0x80 or more would otherwise be shifted into the sign bit
  // of an int.
  return value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<uint32_t>(value.data[3]) << 24;
}

// The counterpart of ReadDword, with the same fixed root. The error is returned for the caller to
// report.
ErrorCode WriteDword(platform::Registry& registry, const char16_t* key, const char16_t* name, uint32_t value) {
  const std::vector<uint8_t> data = platform::RegDwordData(value);
  return registry.PutValue(platform::RegRoot::kLocalMachine, key, name, platform::kRegDword, data.data(), data.size());
}

int RunPhone(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {"--status", "--sync"}, {"--ring", "--call", "--hang-up"}, "phone", kPhoneHelp, context,
                     &p);
      rc >= 0) {
    return rc;
  }
  if (p.Has("--ring") + p.Has("--call") + p.Has("--hang-up") > 1) {
    return context.Usage("--ring, --call and --hang-up exclude each other", "phone");
  }
  uint64_t status_value = 0;
  if (const std::string* v = p.Value("--status")) {
    const std::string hex = v->rfind("0x", 0) == 0 ? *v : "0x" + *v;
    if (!ParseSize(hex, &status_value) || status_value > 0xFFFFFFFFu) {
      return context.Usage("--status needs a hexadecimal value", "phone");
    }
  }
  bool sync = false;
  if (const std::string* v = p.Value("--sync"); v && !OnOff(*v, &sync)) return context.Usage("--sync on|off", "phone");
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::Registry& registry = device->registry();
  const char16_t* phone = u"System\\State\\Phone";
  uint32_t status = ReadDword(registry, phone, u"Status");
  uint32_t calls = ReadDword(registry, phone, u"Active Call Count");
  bool changed = false;
  if (p.Has("--status")) status = static_cast<uint32_t>(status_value), changed = true;
  if (p.Has("--ring")) status |= kRinging, changed = true;
  if (p.Has("--call")) status = (status & ~kRinging) | kCallActive, calls = 1, changed = true;
  if (p.Has("--hang-up")) status &= ~(kRinging | kCallActive), calls = 0, changed = true;
  if (changed) {
    if (ErrorCode e = WriteDword(registry, phone, u"Status", status)) return context.Fail("phone", e);
    if (ErrorCode e = WriteDword(registry, phone, u"Active Call Count", calls)) return context.Fail("phone", e);
  }
  if (p.Has("--sync")) {
    if (ErrorCode e = WriteDword(registry, u"System\\State\\ActiveSync", u"Synchronizing", sync ? 1 : 0)) {
      return context.Fail("phone", e);
    }
  }
  if (changed || p.Has("--sync")) return kExitOk;
  std::fprintf(context.out(), "Status:            0x%08x%s\n", status, (status & kRinging) ? " (ringing)" : "");
  std::fprintf(context.out(), "Active Call Count: %u\n", calls);
  std::fprintf(context.out(), "Synchronizing:     %u\n", ReadDword(registry, u"System\\State\\ActiveSync", u"Synchronizing"));
  bool start_icon = true;
  if (ErrorCode e = device->shell().StartIconShown(&start_icon)) return context.Fail("phone", e);
  std::fprintf(context.out(), "Start icon:        %s\n", start_icon ? "shown" : "hidden");
  return kExitOk;
}

int RunSim(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {"--lock", "--pin", "--lock-query"}, {"--present", "--absent", "--locked", "--ready"}, "sim",
                     kSimHelp, context, &p);
      rc >= 0) {
    return rc;
  }
  if (p.Has("--present") && p.Has("--absent")) return context.Usage("--present and --absent exclude each other", "sim");
  if (p.Has("--locked") && p.Has("--ready")) return context.Usage("--locked and --ready exclude each other", "sim");
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::SimCard& sim = device->sim();
  // The card's settings are read whole, altered in memory and written back once at the end, so
  // fields without an option here, such as the unlock attempts, go back as they were read.
  platform::SimSettings s;
  if (ErrorCode e = sim.Read(&s)) return context.Fail("sim", e);
  bool changed = false;
  if (p.Has("--present")) s.present = true, changed = true;
  if (p.Has("--absent")) s.present = false, changed = true;
  if (const std::string* v = p.Value("--lock")) {
    // OnOff writes straight into s. That is harmless on bad text, since the command then ends
    // before anything is written to the card.
    if (!OnOff(*v, &s.lock_enabled)) return context.Usage("--lock on|off", "sim");
    changed = true;
  }
  if (const std::string* v = p.Value("--lock-query")) {
    if (!OnOff(*v, &s.lock_queryable)) return context.Usage("--lock-query on|off", "sim");
    changed = true;
  }
  // --locked and --ready set the present state only; --lock sets whether the PIN lock is on.
  // Neither adjusts the other.
  if (p.Has("--locked")) s.locked_state = platform::kSimStatePin, changed = true;
  if (p.Has("--ready")) s.locked_state = platform::kSimStateReady, changed = true;
  // SetPin acts on the card at once and is not part of s. It comes before Write, so a refused PIN
  // ends the command with the other options of the same call not stored.
  if (const std::string* v = p.Value("--pin")) {
    if (ErrorCode e = sim.SetPin(FromUtf8(*v))) {
      // A badly formed PIN is the user's mistake and gets the usage exit code; other errors are
      // failures of the device.
      return e == err::kInvalidParameter ? context.Usage("--pin needs 4 to 8 digits", "sim") : context.Fail("sim", e);
    }
  }
  if (changed) {
    if (ErrorCode e = sim.Write(s)) return context.Fail("sim", e);
  }
  // --pin alone leaves changed false, so it needs its own test here to end without the display.
  if (changed || p.Has("--pin")) return kExitOk;
  FILE* out = context.out();
  std::fprintf(out, "SIM:             %s\n", s.present ? "present" : "absent");
  std::fprintf(out, "PIN lock:        %s%s\n", s.lock_enabled ? "on" : "off",
               s.lock_queryable ? "" : " (not reported)");
  // Every state other than ready is shown as waiting for the PIN.
  std::fprintf(out, "State:           %s\n", s.locked_state == platform::kSimStateReady ? "ready" : "waiting for the PIN");
  std::fprintf(out, "Unlock attempts: %u\n", s.unlock_attempts);
  return kExitOk;
}

}  // namespace

extern const Command kPowerCommand = {"power", "shows and drives the device's power (charger, battery, button)",
                                      kPowerHelp, RunPower};
extern const Command kPhoneCommand = {"phone", "shows and drives the phone state (calls, ActiveSync)", kPhoneHelp,
                                      RunPhone};
extern const Command kSimCommand = {"sim", "shows and drives the SIM card (lock, PIN, state)", kSimHelp, RunSim};

}  // namespace talvo::devtool
