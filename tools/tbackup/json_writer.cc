#include "tools/tbackup/json_writer.h"

#include <cstdio>

#include "base/text.h"

namespace talvo::cli {

void JsonWriter::String(std::u16string_view text) { String(ToUtf8(text)); }

void JsonWriter::WriteString(std::string_view utf8) {
  text_ += '"';
  for (const char ch : utf8) {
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
