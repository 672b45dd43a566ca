#pragma once
// The program's diagnostic log, "\TalvoBackup.log" on the device: lines about what the
// program does, decides and meets. A message is written only when its level is below the
// process-wide threshold (0 = off); below it nothing is formatted and nothing is opened.
// Each message is one open-append-close, so the file survives a crash up to the last line
// and may be viewed or deleted while the program runs.
//
// Threading: any thread may log; nothing is locked. The thread's last platform error is
// the same after a call as before it. Failures to write are swallowed.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "base/format.h"

namespace talvo {

class TraceLog {
 public:
  // The threshold: 0 writes nothing, 1 level 0, 2 levels 0-1, 3 levels 0-2.
  static uint8_t threshold() { return threshold_.load(std::memory_order_relaxed); }
  static void set_threshold(uint8_t value) { threshold_.store(value, std::memory_order_relaxed); }
  static bool enabled(int level) { return level >= 0 && level < threshold(); }

  // Formats with the program's printf conventions and appends the text as it stands.
  template <typename... Args>
  static void log(int level, std::u16string_view format, const Args&... args) {
    if (!enabled(level)) return;
    Append(Format(format, args...));
  }
  // "%s -> %s\n": the text, then the error's text.
  static void logError(int level, std::u16string_view text, ErrorCode code);
  // The same with an empty line after it.
  static void logErrorBlank(int level, std::u16string_view text, ErrorCode code);
  // "\n%s%d.%d.%02d %d:%02d:%02d - %s\n" with the prefix (empty when null), the local
  // day, month, two-digit year, hour, minute, second and the text.
  static void logStamped(int level, const char16_t* prefix, std::u16string_view text);

  // The device path of the log.
  static constexpr std::u16string_view kPath = u"\\TalvoBackup.log";

 private:
  static void Append(std::u16string_view text);
  static std::atomic<uint8_t> threshold_;
};

}  // namespace talvo
