// set: the device's settings (configuration and owner).

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/registry/registry.h"
#include "tools/talvo-device/arguments.h"
#include "tools/talvo-device/commands.h"

namespace talvo::devtool {
namespace {

// Printed to standard output for --help and to the error stream when no setting is named. The
// setting names appear here, in the list of known names in RunSet and in the branch that handles
// each, so a new setting touches all three.
constexpr const char* kSetHelp =
    "usage: talvo-device set SETTING VALUE...\n"
    "\n"
    "  set owner NAME               the owner's name (HKCU\\ControlPanel\\Owner \"Owner\")\n"
    "  set os-version X.Y.Z         the system version the device reports (e.g. 5.2.21234)\n"
    "  set oem TEXT                 the OEM text (the device model)\n"
    "  set language NAME            the English name of the system language (English, German, ...)\n"
    "  set time-zone ZONE           the time zone, a name of /usr/share/zoneinfo (Europe/Berlin)\n"
    "  set clock-offset SECONDS     shifts the device clock against the host's (may be negative)\n"
    "  set memory TOTAL AVAILABLE   the physical memory figures in bytes (K, M, G allowed)\n"
    "  set store-capacity BYTES     caps the object store's size (0: the host's free space)\n";

// Ends with a slash because IsZoneName appends the zone's name directly to it.
constexpr const char* kZoneFolder = "/usr/share/zoneinfo/";

int UsageError(ToolContext& context, const std::string& message) { return context.Usage(message, "set"); }

// Values end up on one line of the configuration file.
bool IsOneLine(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

// Works on a copy of the configuration and hands it back in one UpdateConfig call, so settings
// that belong together, such as the two memory figures, go in together. Values are not checked
// here: callers must already have made sure that each fits on one line.
int SetConfig(ToolContext& context, const std::vector<std::pair<std::string, std::string>>& entries) {
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::DeviceConfig config = device->config();
  for (const auto& [key, value] : entries) config.SetString("device", key, value);
  if (ErrorCode e = device->UpdateConfig(config)) return context.Fail("cannot write the configuration", e);
  return kExitOk;
}

// Accepts two or three groups of digits with single dots between them. For "5.2.21234" the dots
// raise parts to 2 and the last group leaves digits at 5, so it passes. "5..2" fails at the second
// dot because digits is 0 there, and "5.2." fails at the end for the same reason.
bool IsVersion(const std::string& s) {
  int parts = 0;
  size_t digits = 0;
  for (const char c : s) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      // At most nine digits per group, so each number is at most 999999999 and fits in 32 bits.
      if (++digits > 9) return false;
    } else if (c == '.' && digits > 0) {
      ++parts;
      digits = 0;
    } else {
      return false;
    }
  }
  return digits > 0 && (parts == 1 || parts == 2);
}

// The name is joined to a folder path, so it must be relative and made of the characters zone
// names use, such as "Europe/Berlin" or "Etc/GMT+1". It must then name a regular file: "Europe"
// alone is a folder and is refused.
bool IsZoneName(const std::string& zone) {
  if (zone.empty() || zone[0] == '/' || zone.find("..") != std::string::npos) return false;
  for (const char c : zone) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-' && c != '+') return false;
  }
  // With an error_code, is_regular_file returns false for a file that is missing or cannot be
  // examined, where the other overload would throw.
  std::error_code ec;
  return std::filesystem::is_regular_file(std::string(kZoneFolder) + zone, ec);
}

int RunSet(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  std::string error;
  if (!ParseArgs(args, {}, {}, &p, &error)) return UsageError(context, error);
  if (p.help) {
    std::fputs(kSetHelp, context.out());
    return kExitOk;
  }
  if (p.positional.empty()) {
    std::fputs(kSetHelp, context.err());
    return kExitUsage;
  }
  const std::string& setting = p.positional[0];
  const std::vector<std::string> values(p.positional.begin() + 1, p.positional.end());
  const size_t wanted = setting == "memory" ? 2 : 1;
  // Names are checked before the number of values, so a misspelt setting is reported as unknown
  // and not as having too few values. The store-capacity code at the end also relies on this list,
  // as it has no test of its own.
  if (setting != "owner" && setting != "os-version" && setting != "oem" && setting != "language" &&
      setting != "time-zone" && setting != "clock-offset" && setting != "memory" && setting != "store-capacity") {
    return UsageError(context, "unknown setting '" + setting + "'");
  }
  if (values.size() != wanted) {
    return UsageError(context, "set " + setting + " takes " + (wanted == 2 ? "two values" : "one value"));
  }
  // Valid because the count has just been checked: there is at least one value here, and exactly
  // two for memory.
  const std::string& value = values[0];

  // The only setting kept in the registry instead of the configuration, so it bypasses SetConfig
  // and the one-line check. An empty name is accepted.
  if (setting == "owner") {
    platform::Device* device = context.OpenDevice();
    if (!device) return kExitFailure;
    const std::vector<uint8_t> data = platform::RegStringData(FromUtf8(value));
    platform::Registry& registry = device->registry();
    ErrorCode e = registry.PutValue(platform::RegRoot::kCurrentUser, u"ControlPanel\\Owner", u"Owner",
                                    platform::kRegSz, data.data(), data.size());
    if (e == 0) e = registry.Flush(platform::RegKey::Root(platform::RegRoot::kCurrentUser));
    return e ? context.Fail("set owner", e) : kExitOk;
  }
  if (setting == "os-version") {
    if (!IsVersion(value)) return UsageError(context, "a version is X.Y.Z, e.g. 5.2.21234, not '" + value + "'");
    return SetConfig(context, {{"os_version", value}});
  }
  // The OEM text may be empty, but a language needs a name. Both are free text, so line breaks
  // have to be refused here; the settings checked by number or by character cannot contain one.
  if (setting == "oem" || setting == "language") {
    if (!IsOneLine(value) || (setting == "language" && value.empty())) {
      return UsageError(context, "bad " + setting + " text");
    }
    return SetConfig(context, {{setting == "oem" ? "oem_info" : "language", value}});
  }
  if (setting == "time-zone") {
    if (!IsZoneName(value)) {
      return UsageError(context, "unknown time zone '" + value + "' (not in " + kZoneFolder + ")");
    }
    return SetConfig(context, {{"time_zone", value}});
  }
  if (setting == "clock-offset") {
    int64_t seconds = 0;
    // A century either way is more than any schedule test needs and keeps FILETIMEs sane.
    constexpr int64_t kLimit = 100LL * 366 * 86400;
    if (!ParseSigned(value, &seconds) || seconds < -kLimit || seconds > kLimit) {
      return UsageError(context, "bad clock offset '" + value + "' (whole seconds)");
    }
    // The parsed number is written back as text instead of the user's spelling, so the
    // configuration gets plain decimal digits with an optional minus sign.
    return SetConfig(context, {{"clock_offset_seconds", std::to_string(seconds)}});
  }
  if (setting == "memory") {
    uint64_t total = 0, available = 0;
    // The limit keeps the total within a signed 64-bit number. The available figure needs no limit
    // of its own, since the next check holds it to the total; equal figures are allowed.
    if (!ParseSize(values[0], &total) || !ParseSize(values[1], &available) || total > INT64_MAX) {
      return UsageError(context, "bad memory figures");
    }
    if (available > total) return UsageError(context, "the available memory exceeds the total");
    return SetConfig(context, {{"memory_total", std::to_string(total)}, {"memory_available", std::to_string(available)}});
  }
  // store-capacity
  uint64_t capacity = 0;
  // 0 passes and is stored as "0", which the help describes as using the host's free space.
  if (!ParseSize(value, &capacity) || capacity > INT64_MAX) {
    return UsageError(context, "bad capacity '" + value + "'");
  }
  return SetConfig(context, {{"object_store_capacity", std::to_string(capacity)}});
}

}  // namespace

extern const Command kSetCommand = {"set", "change the owner, system version, OEM text, time zone, clock, memory, capacity",
                                    kSetHelp, RunSet};

}  // namespace talvo::devtool
