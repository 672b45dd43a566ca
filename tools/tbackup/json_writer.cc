/*
 * Holds the parts of the JSON output that are more than appending text: string escaping, the error
 * object and the ISO form of device times. UTF-16 strings are converted to UTF-8 first, so both
 * kinds of input pass through the same escaping in WriteString.
 */
#include "tools/tbackup/json_writer.h"

#include <cstdio>

#include "base/text.h"
#include "platform/clock/clock.h"
#include "tools/tbackup/error_words.h"

namespace talvo::cli {

void WriteErrorObject(JsonWriter& j, ErrorCode code, std::string_view message, int exit_code) {
  j.BeginObject();
  j.Key("code");
  j.Unsigned(code);
  j.Key("name");
  j.String(ErrorName(code));
  j.Key("message");
  j.String(message.empty() ? ErrorWords(code) : std::string(message));
  if (exit_code >= 0) {
    j.Key("exit_code");
    j.Number(exit_code);
  }
  j.EndObject();
}

// The offset is local time minus UTC, in units of 100 ns, so 10000000 make a second. Local 09:05
// with UTC 08:05 gives 3600 s, 60 minutes and "+01:00"; -12600 s gives 210 minutes and "-03:30".
// The sign is printed apart because the division works on the absolute value.
std::string IsoLocalTime(FileTime local) {
  const SystemTime t = FileTimeToSystemTime(local);
  const int64_t offset_seconds =
      (static_cast<int64_t>(local) - static_cast<int64_t>(platform::LocalToUtc(local))) / 10000000;
  const int64_t minutes = (offset_seconds < 0 ? -offset_seconds : offset_seconds) / 60;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u%c%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second, offset_seconds < 0 ? '-' : '+', static_cast<int>(minutes / 60),
                static_cast<int>(minutes % 60));
  return buf;
}

void JsonWriter::String(std::u16string_view text) { String(ToUtf8(text)); }

void JsonWriter::WriteString(std::string_view utf8) {
  text_ += '"';
  for (const char ch : utf8) {
    // Where char is signed, bytes of multi-byte UTF-8 characters are negative and would pass the
    // test for control characters below; as unsigned they are copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': text_ += "\\\""; break;
      case '\\': text_ += "\\\\"; break;
      case '\n': text_ += "\\n"; break;
      case '\r': text_ += "\\r"; break;
      case '\t': text_ += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          text_ += buf;
        } else {
          text_ += static_cast<char>(c);
        }
    }
  }
  text_ += '"';
}

}  // namespace talvo::cli
