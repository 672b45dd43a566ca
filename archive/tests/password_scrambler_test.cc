// The scrambled form of a stored password.
#include "archive/password_scrambler.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "base/byte_order.h"
#include "core/random.h"

namespace talvo {
namespace {

// Scrambling works in place, so a copy is unscrambled and the caller's array keeps the scrambled
// form for further checks.
std::u16string RoundTrip(std::u16string_view password, uint8_t scrambled[kPasswordFieldSize]) {
  PutPasswordField(password, scrambled);
  ScramblePassword(scrambled, ScrambleDirection::kScramble);
  uint8_t field[kPasswordFieldSize];
  std::memcpy(field, scrambled, sizeof(field));
  ScramblePassword(field, ScrambleDirection::kUnscramble);
  return GetPasswordField(field);
}

TEST(PasswordScramblerTest, PasswordsComeBackAndNeverShowInTheStoredForm) {
  // A fixed seed makes the random part of the scrambling the same on each run.
  SeedRandom(12345);
  const std::u16string thirty = u"abcdefghijklmnopqrstuvwxyz0123";
  for (const std::u16string& password :
       {std::u16string(u"secret"), thirty, std::u16string(u"\u00e4\u00f6\u00fc\u20ac"),
        std::u16string(u"")}) {
    uint8_t scrambled[kPasswordFieldSize];
    EXPECT_EQ(RoundTrip(password, scrambled), password);
    // An empty text would be found at position 0 of any string, so the search makes sense only for
    // real passwords.
    if (!password.empty()) {
      uint8_t plain[kPasswordFieldSize];
      PutPasswordField(password, plain);
      const std::string stored(reinterpret_cast<const char*>(scrambled), sizeof(scrambled));
      // Only the characters' own bytes are searched for, two per character, without the rest of
      // the field.
      const std::string text(reinterpret_cast<const char*>(plain), password.size() * 2);
      EXPECT_EQ(stored.find(text), std::string::npos);
    }
  }
  // 31 characters fit; the 32nd is cut.
  const std::u16string longer = thirty + u"XY";
  uint8_t scrambled[kPasswordFieldSize];
  // The input has 32 characters: X is the 31st and comes back, Y is lost, which leaves room for
  // the terminator.
  EXPECT_EQ(RoundTrip(longer, scrambled), longer.substr(0, 31));
}

// An empty password is not zeros and differs from save to save; its first character
// unscrambles to the terminator.
TEST(PasswordScramblerTest, EmptyPasswordLooksDifferentEachTime) {
  SeedRandom(7);
  uint8_t first[kPasswordFieldSize];
  uint8_t second[kPasswordFieldSize];
  RoundTrip(u"", first);
  RoundTrip(u"", second);
  const uint8_t zeros[kPasswordFieldSize] = {};
  EXPECT_NE(std::memcmp(first, zeros, sizeof(first)), 0);
  EXPECT_NE(std::memcmp(first, second, sizeof(first)), 0);
  EXPECT_EQ(GetLe16(first + 62), 0);  // the last slot carries nothing
  // This overwrites the array in place, so the comparisons of the scrambled form have to come
  // first.
  ScramblePassword(first, ScrambleDirection::kUnscramble);
  EXPECT_EQ(GetLe16(first), 0);
}

}  // namespace
}  // namespace talvo
