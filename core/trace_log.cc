/*
 * Turns messages into lines and appends them to the log file. The line builders check the
 * threshold, format the text and pass it to Append, which converts it to ANSI bytes and writes
 * them. The threshold is the only state shared between calls, since the file is opened afresh for
 * each message.
 */
#include "core/trace_log.h"

#include "base/filetime.h"
#include "base/text.h"
#include "core/error_text.h"
#include "platform/device.h"
#include "platform/thread/last_error.h"

namespace talvo {

std::atomic<uint8_t> TraceLog::threshold_{0};

void TraceLog::Append(std::u16string_view text) {
  // Saved before any file call, since those may change it; a caller can then log between a failure
  // and reading its code.
  const ErrorCode saved = platform::GetLastError();
  platform::Device* device = platform::CurrentDevice();
  // An empty text stops here, so it does not create the file.
  if (device != nullptr && !text.empty()) {
    // Append mode: each message goes to the end in one write, also with other writers.
    std::unique_ptr<platform::File> file;
    if (device->files().CreateFile(kPath, platform::kGenericWrite,
                                   platform::kShareRead | platform::kShareWrite,
                                   platform::CreateDisposition::kOpenAlways, 0, &file,
                                   /*append=*/true) == 0) {
      // Converted first because Write counts bytes, not UTF-16 units.
      const std::string bytes = Utf16ToAnsi(text);
      uint32_t written = 0;
      (void)file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
      (void)file->Close();  // the trace log has no log of its own to report to
    }
  }
  platform::SetLastError(saved);
}

void TraceLog::logError(int level, std::u16string_view text, ErrorCode code) {
  if (!enabled(level)) return;
  Append(Format(u"%s -> %s\n", text, ErrorText(code)));
}

void TraceLog::logErrorBlank(int level, std::u16string_view text, ErrorCode code) {
  if (!enabled(level)) return;
  Append(Format(u"%s -> %s\n\n", text, ErrorText(code)));
}

void TraceLog::logStamped(int level, const char16_t* prefix, std::u16string_view text) {
  if (!enabled(level)) return;
  platform::Device* device = platform::CurrentDevice();
  // Without a device the time is 0, but Append then drops the line anyway.
  const FileTime now = device ? device->clock().LocalNow() : 0;
  const SystemTime st = FileTimeToSystemTime(now);
  // Day, month and hour are not padded: 7 March 2026 gives 7.3.26, with 2026 % 100 as the year.
  Append(Format(u"\n%s%d.%d.%02d %d:%02d:%02d - %s\n", prefix ? prefix : u"", st.day, st.month,
                st.year % 100, st.hour, st.minute, st.second, text));
}

}  // namespace talvo
