/*
 * Converts text between UTF-16 and the bytes exchanged with the server, in the code page the
 * caller passes on each call. Both directions choose by the same values and share one table for
 * code page 437, so they have to be changed together.
 */
#include "ftp/ftp_code_page.h"

#include "base/single_byte_code_page.h"
#include "base/text.h"
#include "ftp/ftp_connection_settings.h"

namespace talvo {
namespace {

// Code page 437, bytes 0x80-0xFF.
constexpr char16_t kOemText[129] =
    u"\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC"
    u"\u00C4\u00C5\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2"
    u"\u00A3\u00A5\u20A7\u0192\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310"
    u"\u00AC\u00BD\u00BC\u00A1\u00AB\u00BB\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556"
    u"\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510\u2514\u2534\u252C\u251C\u2500\u253C"
    u"\u255E\u255F\u255A\u2554\u2569\u2566\u2560\u2550\u256C\u2567\u2568\u2564\u2565\u2559"
    u"\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580\u03B1\u00DF"
    u"\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4\u221E\u03C6\u03B5\u2229"
    u"\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248\u00B0\u2219\u00B7\u221A\u207F\u00B2"
    u"\u25A0\u00A0";

// Entry i stands for byte 0x80 + i: byte 0xE1 is entry 97, U+00DF. The literal has 128 characters
// and its terminating zero, hence the length 129.
constexpr CodePageHigh kOemHigh = [] {
  CodePageHigh high{};
  for (size_t i = 0; i < high.size(); ++i) high[i] = kOemText[i];
  return high;
}();

}  // namespace

// The default branch takes OEM, Auto-Detect (-1) and any unknown value.
std::string FtpEncode(std::u16string_view text, int32_t code_page) {
  switch (code_page) {
    case kFtpCodePageUtf8: return ToUtf8(text);
    case kFtpCodePageAnsi: return Utf16ToAnsi(text);
    default: return EncodeSingleByte(text, kOemHigh);
  }
}

std::u16string FtpDecode(std::string_view bytes, int32_t code_page) {
  switch (code_page) {
    case kFtpCodePageUtf8: return FromUtf8(bytes);
    case kFtpCodePageAnsi: return AnsiToUtf16(bytes);
    default: return DecodeSingleByte(bytes, kOemHigh);
  }
}

}  // namespace talvo
