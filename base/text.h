#pragma once
// Text helpers shared by every subsystem: the program keeps device strings in UTF-16
// (std::u16string), archive and capture names in UTF-8, and the trace log in the device's
// ANSI code page (Windows-1252). Case-insensitive comparison folds each UTF-16 code unit
// to lower case with the simple Unicode mapping, which is how the device compares names.
//
// All functions are pure and thread-safe.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace talvo {

// UTF-8 <-> UTF-16. A conversion of invalid input (a lone surrogate, a broken UTF-8
// sequence) fails and returns false; the "Lossy" forms replace such input with U+FFFD.
bool Utf16ToUtf8(std::u16string_view in, std::string* out);
bool Utf8ToUtf16(std::string_view in, std::u16string* out);
std::string ToUtf8(std::u16string_view in);       // lossy
std::u16string FromUtf8(std::string_view in);     // lossy

// Windows-1252, the ANSI code page of the device. Characters that the code page lacks
// become '?'.
std::string Utf16ToAnsi(std::u16string_view in);
std::u16string AnsiToUtf16(std::string_view in);

// Case folding of single UTF-16 code units (surrogates are left as they are).
char16_t ToLower(char16_t c);
char16_t ToUpper(char16_t c);
std::u16string ToLower(std::u16string_view s);
std::u16string ToUpper(std::u16string_view s);

// Compares code unit by code unit after folding both to lower case: < 0, 0 or > 0.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix);
bool EndsWithNoCase(std::u16string_view s, std::u16string_view suffix);

// A 64-bit hash of the text folded to lower case: texts that EqualsNoCase calls equal hash
// alike, without a folded copy being made.
uint64_t HashNoCase(std::u16string_view s);

// Ordering for sorted containers keyed by names compared without regard to case.
struct LessNoCase {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const {
    return CompareNoCase(a, b) < 0;
  }
};

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other character.
int HexDigitValue(char16_t c);

// Joins the pieces into one string, sized once. Clearer than a chain of operator+ on
// temporaries, whose copies inside the standard library GCC misreads as overlapping.
std::string Concat(std::initializer_list<std::string_view> pieces);
std::u16string Concat(std::initializer_list<std::u16string_view> pieces);

// Convenience for literals and numbers in device strings.
std::u16string U16(std::string_view ascii_or_utf8);
std::u16string ToU16(uint64_t value);

}  // namespace talvo
