#include "base/text.h"

#include "base/single_byte_code_page.h"

#include <array>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <memory>

namespace talvo {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Expects a code point up to 0x10FFFF that is not a surrogate; the caller sorts those out. For
// example, 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Above 0xFFFF the remaining 20 bits are split into two halves of ten: 0x1F600 leaves 0xF600,
// which gives D83D and DE00.
void AppendUtf16(uint32_t cp, std::u16string* out) {
  if (cp < 0x10000) {
    out->push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// When a strict conversion fails, out keeps the text converted before the bad unit, so its content
// means nothing without the result.
bool ConvertToUtf8(std::u16string_view in, std::string* out, bool lossy) {
  out->clear();
  out->reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t c = in[i];
    if (IsHighSurrogate(in[i]) && i + 1 < in.size() && IsLowSurrogate(in[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(in[i]) || IsLowSurrogate(in[i])) {
      if (!lossy) return false;
      c = 0xFFFD;
    }
    AppendUtf8(c, out);
  }
  return true;
}

bool ConvertToUtf16(std::string_view in, std::u16string* out, bool lossy) {
  out->clear();
  out->reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    uint32_t cp = 0;
    size_t extra = 0;
    // The smallest code point that needs a sequence of this length; anything below it was encoded
    // with too many bytes.
    uint32_t min = 0;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      cp = b0 & 0x1F; extra = 1; min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      cp = b0 & 0x0F; extra = 2; min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      cp = b0 & 0x07; extra = 3; min = 0x10000;
    } else {
      // A continuation byte (0x80-0xBF) or 0xF8-0xFF can't start a sequence.
      if (!lossy) return false;
      AppendUtf16(0xFFFD, out);
      ++i;
      continue;
    }
    // Checked before any continuation byte is read, so that a sequence cut off by the end of the
    // input is not read past it: E2 82 alone has extra = 2 and size 2, and fails.
    bool ok = i + extra < in.size();
    size_t j = 1;
    for (; ok && j <= extra; ++j) {
      const auto b = static_cast<unsigned char>(in[i + j]);
      if ((b & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (b & 0x3F);
    }
    // Well-formed bits can still give a forbidden value: C0 80 decodes to 0, below the minimum of
    // 0x80, and ED A0 80 to the surrogate 0xD800.
    if (ok && extra > 0 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      if (!lossy) return false;
      AppendUtf16(0xFFFD, out);
      // Skips just the lead byte, so that the bytes after it are examined afresh. C3 41 becomes
      // U+FFFD and 'A', and a cut-off E2 82 becomes two U+FFFD.
      ++i;
      continue;
    }
    AppendUtf16(cp, out);
    i += extra + 1;
  }
  return true;
}

// Windows-1252: bytes 0x80-0x9F as below (0 marks the five undefined positions), 0xA0-0xFF
// as in Latin-1.
constexpr CodePageHigh kCp1252High = [] {
  constexpr char16_t k80To9F[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  CodePageHigh high{};
  for (size_t i = 0; i < 32; ++i) high[i] = k80To9F[i];
  for (size_t i = 32; i < high.size(); ++i) high[i] = static_cast<char16_t>(0x80 + i);
  return high;
}();

// One entry for each UTF-16 code unit, so a lookup needs no range check. The two tables take 256
// KB together.
struct CaseTables {
  std::unique_ptr<char16_t[]> lower{new char16_t[65536]};
  std::unique_ptr<char16_t[]> upper{new char16_t[65536]};
  CaseTables() {
    // A locale object of its own keeps the folding independent of the locale the process has set.
    // If it can't be created, only ASCII letters are folded.
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    for (uint32_t c = 0; c < 65536; ++c) {
      char16_t lo = static_cast<char16_t>(c);
      char16_t up = static_cast<char16_t>(c);
      if (c >= 0xD800 && c <= 0xDFFF) {
        // surrogates stay
      } else if (loc != static_cast<locale_t>(nullptr)) {
        const wint_t l = towlower_l(static_cast<wint_t>(c), loc);
        const wint_t u = towupper_l(static_cast<wint_t>(c), loc);
        // A mapping that doesn't fit one code unit is ignored and the character stays as it is, so
        // folding keeps the length of a string.
        if (l < 0x10000) lo = static_cast<char16_t>(l);
        if (u < 0x10000) up = static_cast<char16_t>(u);
      } else if (c >= 'A' && c <= 'Z') {
        lo = static_cast<char16_t>(c + 32);
      } else if (c >= 'a' && c <= 'z') {
        up = static_cast<char16_t>(c - 32);
      }
      lower[c] = lo;
      upper[c] = up;
    }
    if (loc != static_cast<locale_t>(nullptr)) freelocale(loc);
  }
};

// The language guarantees that a local static is initialised once, even if several threads arrive
// here together.
const CaseTables& Tables() {
  static const CaseTables tables;
  return tables;
}

}  // namespace

bool Utf16ToUtf8(std::u16string_view in, std::string* out) { return ConvertToUtf8(in, out, false); }
bool Utf8ToUtf16(std::string_view in, std::u16string* out) { return ConvertToUtf16(in, out, false); }

std::string ToUtf8(std::u16string_view in) {
  std::string out;
  ConvertToUtf8(in, &out, true);
  return out;
}

std::u16string FromUtf8(std::string_view in) {
  std::u16string out;
  ConvertToUtf16(in, &out, true);
  return out;
}

std::string Utf16ToAnsi(std::u16string_view in) { return EncodeSingleByte(in, kCp1252High); }

std::u16string AnsiToUtf16(std::string_view in) { return DecodeSingleByte(in, kCp1252High); }

char16_t ToLower(char16_t c) {
  // ASCII is answered without Tables(), so plain ASCII names don't cause the tables to be built.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
  return Tables().lower[c];
}

char16_t ToUpper(char16_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? static_cast<char16_t>(c - 32) : c;
  return Tables().upper[c];
}

std::u16string ToLower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = ToLower(c);
  return out;
}

std::u16string ToUpper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = ToUpper(c);
  return out;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = ToLower(a[i]);
    const char16_t y = ToLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // With equal text up to the shorter length, the shorter string comes first.
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

uint64_t HashNoCase(std::u16string_view s) {
  // FNV-1a over the folded code units.
  uint64_t h = 0xcbf29ce484222325ull;
  for (const char16_t c : s) {
    h = (h ^ static_cast<uint64_t>(ToLower(c))) * 0x100000001b3ull;
  }
  return h;
}

bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && CompareNoCase(s.substr(0, prefix.size()), prefix) == 0;
}

bool EndsWithNoCase(std::u16string_view s, std::u16string_view suffix) {
  // The size test must come first: with a suffix longer than s, the unsigned subtraction below
  // would wrap and substr would throw.
  return s.size() >= suffix.size() &&
         CompareNoCase(s.substr(s.size() - suffix.size()), suffix) == 0;
}

std::u16string U16(std::string_view ascii_or_utf8) { return FromUtf8(ascii_or_utf8); }

std::u16string ToU16(uint64_t value) { return U16(std::to_string(value)); }

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

namespace {

// Adds up the sizes first, so that the appends need no further allocation. An empty list gives an
// empty string.
template <typename Char>
std::basic_string<Char> ConcatPieces(std::initializer_list<std::basic_string_view<Char>> pieces) {
  size_t size = 0;
  for (const auto& piece : pieces) size += piece.size();
  std::basic_string<Char> out;
  out.reserve(size);
  for (const auto& piece : pieces) out.append(piece);
  return out;
}

}  // namespace

std::string Concat(std::initializer_list<std::string_view> pieces) { return ConcatPieces<char>(pieces); }
std::u16string Concat(std::initializer_list<std::u16string_view> pieces) { return ConcatPieces<char16_t>(pieces); }

}  // namespace talvo
