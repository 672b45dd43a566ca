/*
 * Formats a table of cases through Format and compares each result with the expected text,
 * covering string widths, number sizes, flags, precision and missing arguments.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <string>

namespace talvo {
namespace {

// Numbers without a size prefix are cut to 32 bits: 0x1FFFFFFFF prints as ffffffff under %x, and
// -1 as 4294967295 under %u. With no arguments, "%d %s" leaves just the space between the two.
TEST(FormatTest, WideConventions) {
  struct Case {
    std::u16string got;
    std::u16string want;
  } cases[] = {
      {Format(u"%s -> %s\n", u"Open", std::u16string(u"ok")), u"Open -> ok\n"},
      {Format(u"[SocketErr 0x%x] ", 10055), u"[SocketErr 0x2747] "},
      {Format(u"%I64u bytes", uint64_t{5000000000}), u"5000000000 bytes"},
      {Format(u"%d.%d.%02d %d:%02d:%02d", 7, 3, 26, 9, 5, 2), u"7.3.26 9:05:02"},
      {Format(u"%.2f GB", 4.6566), u"4.66 GB"},
      {Format(u"REXP%03d.zip", 7), u"REXP007.zip"},
      {Format(u"%08X", 0xABCu), u"00000ABC"},
      {Format(u"%-5s|%5s", u"ab", u"cd"), u"ab   |   cd"},
      {Format(u"%S and %hs", "narrow", "too"), u"narrow and too"},
      {Format(u"%c%c", u'O', 'k'), u"Ok"},
      {Format(u"%d", -1), u"-1"},
      {Format(u"%u", -1), u"4294967295"},
      {Format(u"%x", uint64_t{0x1FFFFFFFFull}), u"ffffffff"},
      {Format(u"100%%"), u"100%"},
      {Format(u"%d %s"), u" "},
      {Format(u"%.3s", u"abcdef"), u"abc"},
      {Format(u"%*d", 4, 7), u"   7"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace talvo
