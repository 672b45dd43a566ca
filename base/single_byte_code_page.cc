/*
 * Converts between UTF-16 and a single-byte code page, one output unit for each input unit, with
 * ASCII bypassing the table. Encoding searches the table from character to byte, while decoding
 * indexes it directly.
 */
#include "base/single_byte_code_page.h"

namespace talvo {

std::string EncodeSingleByte(std::u16string_view text, const CodePageHigh& high) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    char byte = '?';
    if (c <= 0xFF && high[c - 0x80] == c) {
      byte = static_cast<char>(c);  // most code pages keep the Latin-1 characters in place
    } else {
      // c is at least 0x80 here, so undefined entries, which hold 0, can't match it.
      for (size_t i = 0; i < high.size(); ++i) {
        if (high[i] == c) {
          byte = static_cast<char>(0x80 + i);
          break;
        }
      }
    }
    out.push_back(byte);
  }
  return out;
}

std::u16string DecodeSingleByte(std::string_view bytes, const CodePageHigh& high) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    if (u < 0x80) {
      out.push_back(static_cast<char16_t>(u));
    } else {
      const char16_t c = high[u - 0x80];
      out.push_back(c != 0 ? c : static_cast<char16_t>(u));
    }
  }
  return out;
}

}  // namespace talvo
