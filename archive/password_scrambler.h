#pragma once
// The stored form of a password that the user lets the program keep (and of the SIM
// PIN): a 64-byte field of 32 16-bit slots, chained with the previous character and a
// random start value so that the same password looks different on every save.
//
// This hides a password from a casual look at the file; it does not protect it from
// anyone who has this program.

#include <cstdint>
#include <string>
#include <string_view>

namespace talvo {

inline constexpr size_t kPasswordFieldSize = 64;
// Characters the field holds before its terminator.
inline constexpr size_t kPasswordFieldChars = 31;

enum class ScrambleDirection { kScramble, kUnscramble };

// Turns the plain field (UTF-16 little-endian, terminated) into the stored form, or
// back. Unscrambling always yields a terminated field.
void ScramblePassword(uint8_t field[kPasswordFieldSize], ScrambleDirection direction);

// The plain field for a password (cut to 31 characters), and the password in a plain
// field.
void PutPasswordField(std::u16string_view password, uint8_t field[kPasswordFieldSize]);
std::u16string GetPasswordField(const uint8_t field[kPasswordFieldSize]);

}  // namespace talvo
