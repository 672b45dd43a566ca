#include "base/text.h"

#include <gtest/gtest.h>

#include "base/single_byte_code_page.h"

namespace talvo {
namespace {

TEST(TextTest, Utf8RoundTripsAllPlanes) {
  const std::u16string text = u"A\u00e9\u20ac\U0001F600z";
  std::string utf8;
  ASSERT_TRUE(Utf16ToUtf8(text, &utf8));
  EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  std::u16string back;
  ASSERT_TRUE(Utf8ToUtf16(utf8, &back));
  EXPECT_EQ(back, text);
}

TEST(TextTest, InvalidInputIsRefusedOrReplaced) {
  std::string utf8;
  EXPECT_FALSE(Utf16ToUtf8(std::u16string(1, u'\xD800'), &utf8));
  std::u16string wide;
  for (const char* bad : {"\xC3", "\xE2\x82", "\xC0\x80", "\xED\xA0\x80", "\xFF", "a\x80"}) {
    EXPECT_FALSE(Utf8ToUtf16(bad, &wide)) << bad;
  }
  EXPECT_EQ(FromUtf8("a\xFF" "b"), u"a\uFFFDb");
}

TEST(TextTest, AnsiCodePageMapsWindows1252) {
  EXPECT_EQ(Utf16ToAnsi(u"\u20ac\u00e9x\u4e2d"), "\x80\xE9x?");
  EXPECT_EQ(AnsiToUtf16("\x80\xE9"), u"\u20ac\u00e9");
}

TEST(TextTest, CaseInsensitiveCompareFoldsToLower) {
  EXPECT_TRUE(EqualsNoCase(u"My Documents", u"MY documents"));
  EXPECT_TRUE(EqualsNoCase(u"\u00c4rger", u"\u00e4RGER"));
  EXPECT_FALSE(EqualsNoCase(u"abc", u"abcd"));
  // Folding to lower case puts '_' (0x5F) before letters, as the device's ordering does.
  EXPECT_LT(CompareNoCase(u"\\A-C", u"\\A\\B"), 0);
  EXPECT_LT(CompareNoCase(u"_x", u"Ax"), 0);
  EXPECT_TRUE(StartsWithNoCase(u"\\Drivers\\BuiltInX", u"\\drivers\\builtin"));
  EXPECT_TRUE(EndsWithNoCase(u"photo.JPG", u".jpg"));
}

// A code page that moves Latin-1 characters (as code page 437 does) must not keep them at
// their Latin-1 byte; an undefined byte reads as the character of its number.
TEST(SingleByteCodePageTest, EncodesThroughTheTableAndDecodesUndefinedBytesAsTheirNumber) {
  CodePageHigh high{};
  high[0x00] = u'\u00C7';  // 0x80
  high[0x20] = u'\u00E1';  // 0xA0 holds another character
  high[0x7F] = u'\u00A0';  // 0xFF
  EXPECT_EQ(EncodeSingleByte(u"a\u00C7\u00A0\u00E1\u20AC", high), std::string("a\x80\xFF\xA0?"));
  EXPECT_EQ(DecodeSingleByte(std::string("a\x80\xA0\x81\xFF"), high), u"a\u00C7\u00E1\u0081\u00A0");
}

}  // namespace
}  // namespace talvo
