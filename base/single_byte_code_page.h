#pragma once
// Single-byte code pages whose bytes below 0x80 are ASCII: a table gives the character of
// each byte 0x80-0xFF (0 where the code page defines none).
//
// All functions are pure and thread-safe.

#include <array>
#include <string>
#include <string_view>

namespace talvo {

using CodePageHigh = std::array<char16_t, 128>;

// Characters the code page lacks become '?'.
std::string EncodeSingleByte(std::u16string_view text, const CodePageHigh& high);
// A byte the code page leaves undefined becomes the character of the same number.
std::u16string DecodeSingleByte(std::string_view bytes, const CodePageHigh& high);

}  // namespace talvo
