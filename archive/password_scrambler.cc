/*
 * Converts a fixed password field between plain and scrambled form in place. Each character is
 * XORed with the one before it and an alternating constant, and a random start value in slot 0
 * begins the chain. PutPasswordField fills the plain field before scrambling; GetPasswordField
 * reads it after unscrambling.
 */
#include "archive/password_scrambler.h"

#include <algorithm>
#include <cstring>

#include "base/byte_order.h"
#include "core/random.h"

namespace talvo {
namespace {

constexpr size_t kSlots = kPasswordFieldSize / 2;
constexpr uint16_t kMixEven = 0x5A3C;
constexpr uint16_t kMixOdd = 0xC3A5;

uint16_t Mix(size_t i) { return (i % 2 == 0) ? kMixEven : kMixOdd; }

}  // namespace

void ScramblePassword(uint8_t field[kPasswordFieldSize], ScrambleDirection direction) {
  uint16_t slot[kSlots];
  for (size_t i = 0; i < kSlots; ++i) slot[i] = GetLe16(field + 2 * i);
  uint16_t out[kSlots] = {};
  if (direction == ScrambleDirection::kScramble) {
    // slot[] holds the plain characters.
    size_t length = 0;
    while (length < kSlots && slot[length] != 0) ++length;
    // A password of 31 characters leaves no room for its terminator; the reader then stops at the
    // end of the field.
    const size_t count = std::min(length + 1, kSlots - 1);  // with the terminator, at most 31
    const uint16_t start = static_cast<uint16_t>(NextRandom() % 65535u);
    out[0] = start;
    uint16_t previous = start;
    for (size_t i = 0; i < count; ++i) {
      const uint16_t c = i < length ? slot[i] : 0;
      // With start 0x1234, 'A' (0x0041) becomes 0x4849 and the terminator after it 0xC3E4.
      out[i + 1] = c ^ previous ^ Mix(i);
      previous = c;
    }
    // Up to slot 30; the last slot holds a character only when 31 are written.
    for (size_t i = count + 1; i < kSlots - 1; ++i) out[i] = static_cast<uint16_t>(NextRandom());
  } else {
    uint16_t previous = slot[0];
    bool ended = false;
    for (size_t i = 0; i + 1 < kSlots; ++i) {
      const uint16_t c = slot[i + 1] ^ previous ^ Mix(i);
      // The chain runs on the recovered character, not the scrambled one: 0x4849 ^ 0x1234 ^ 0x5A3C
      // gives 0x0041 again.
      previous = c;
      // Everything after the terminator was random filler, so it is replaced by zeros.
      if (c == 0) ended = true;
      out[i] = ended ? 0 : c;
    }
    out[kSlots - 1] = 0;
  }
  for (size_t i = 0; i < kSlots; ++i) PutLe16(field + 2 * i, out[i]);
}

void PutPasswordField(std::u16string_view password, uint8_t field[kPasswordFieldSize]) {
  // The zeros after the password mark its end for ScramblePassword and GetPasswordField.
  std::memset(field, 0, kPasswordFieldSize);
  const size_t n = std::min(password.size(), kPasswordFieldChars);
  for (size_t i = 0; i < n; ++i) PutLe16(field + 2 * i, password[i]);
}

std::u16string GetPasswordField(const uint8_t field[kPasswordFieldSize]) {
  std::u16string password;
  for (size_t i = 0; i < kPasswordFieldChars; ++i) {
    const char16_t c = GetLe16(field + 2 * i);
    if (c == 0) break;
    password.push_back(c);
  }
  return password;
}

}  // namespace talvo
