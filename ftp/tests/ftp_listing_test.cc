/*
 * Checks the parser of FTP directory listings line by line against a fixed "now", so that dates
 * without a year give the same result on any day. The tests cover the accepted formats, the choice
 * of a missing year, lines that must be refused, and the decoding of names.
 */
#include "ftp/ftp_listing.h"

#include <gtest/gtest.h>

#include "ftp/ftp_connection_settings.h"

namespace talvo {
namespace {

// 2026-03-07 09:05:02, the tests' "now".
const int64_t kNow = FtpCalendarSeconds(2026, 3, 7, 9, 5) + 2;

// Has no seconds, so the VMS line with 09:05:02 is expected to lose its two seconds.
int64_t At(int y, int mo, int d, int h, int mi) { return FtpCalendarSeconds(y, mo, d, h, mi); }

// The odd cases carry the rules: a link's name ends before " -> ", a VMS name loses its version
// and a directory its ".DIR", and of several blanks before a Unix name only the first is a
// separator. On the 12-hour clock 12:30AM is 0:30 and 12:15PM stays 12:15.
TEST(FtpListingTest, ParsesEachFormat) {
  struct Case {
    const char* line;
    std::u16string name;
    bool dir;
    // Sizes stop at the 32-bit maximum instead of wrapping: 5000000000 is expected as 0xFFFFFFFF.
    uint32_t size;
    int64_t time;
  } cases[] = {
      // Fact lists.
      {"+i8388621.48594,m825718503,r,s280,\tdjb.html", u"djb.html", false, 280, 825718503},
      {"+i8388621.50690,m824255907,/,\t514", u"514", true, 0, 824255907},
      // Unix long listings.
      {"-rw-r--r--   1 owner group    12345 Mar  7  2025 report.txt", u"report.txt", false,
       12345, At(2025, 3, 7, 0, 0)},
      {"drwxr-xr-x   2 owner group     4096 jan 16 18:53 folder", u"folder", true, 4096,
       At(2026, 1, 16, 18, 53)},
      {"-rw-r--r--   1 owner group 1 Mar  7 9:05  two blanks", u" two blanks", false, 1,
       At(2026, 3, 7, 9, 5)},
      {"lrwxrwxrwx   1 owner group        7 Feb  1 10:00 latest -> folder", u"latest", false, 7,
       At(2026, 2, 1, 10, 0)},
      {"-rw-r--r--   1 1000 1000 5000000000 Mar  1  2026 huge.iso", u"huge.iso", false,
       0xFFFFFFFFu, At(2026, 3, 1, 0, 0)},
      {"-rw-r--r--   1 owner group 10 Jun  1 2020 name with  inner  blanks",
       u"name with  inner  blanks", false, 10, At(2020, 6, 1, 0, 0)},
      // A NetWare-style line: four blanks before the name, three of which go.
      {"d [RWCEAFMS] supervisor            512 Jan 16 18:53    login", u"login", true, 512,
       At(2026, 1, 16, 18, 53)},
      // VMS.
      {"CORE.DIR;1      1/3   7-MAR-2026 09:05:02  [GROUP,OWNER]  (RWE,RWE,RE,)", u"CORE", true,
       0, At(2026, 3, 7, 9, 5)},
      {"NOTES.TXT;4     2/4   1-JAN-2026 23:59  [GROUP,OWNER]", u"NOTES.TXT", false, 0,
       At(2026, 1, 1, 23, 59)},
      // MS-DOS.
      {"03-07-26  09:05PM       <DIR>          Dos Folder", u"Dos Folder", true, 0,
       At(2026, 3, 7, 21, 5)},
      {"12-31-99  12:30AM              1234 old.zip", u"old.zip", false, 1234,
       At(1999, 12, 31, 0, 30)},
      {"01-02-2003  12:15PM              1 noon.txt", u"noon.txt", false, 1, At(2003, 1, 2, 12, 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FtpDirEntry e;
    ASSERT_TRUE(ParseFtpListingLine(c.line, kFtpCodePageUtf8, kNow, &e));
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.is_directory, c.dir);
    EXPECT_EQ(e.size, c.size);
    EXPECT_EQ(e.time, static_cast<uint32_t>(c.time));
  }
}

// The cases pin the cut between two years. April 1 of 2025 lies about 340 days back and is kept,
// while March 10 of 2025 would lie 362 days back, so that line is read as 2026 although this puts
// it three days ahead of now.
TEST(FtpListingTest, YearlessDatesAreNeverFarInTheFuture) {
  struct Case {
    const char* line;
    int year, month, day;
  } cases[] = {
      {"-rw-r--r-- 1 o g 1 Dec 20 10:00 a", 2025, 12, 20},  // 77 days ago
      {"-rw-r--r-- 1 o g 1 Apr  1 10:00 a", 2025, 4, 1},    // within 350 days back
      {"-rw-r--r-- 1 o g 1 Mar  1 10:00 a", 2026, 3, 1},    // last year's: 371 days ago
      {"-rw-r--r-- 1 o g 1 Mar 10 10:00 a", 2026, 3, 10},   // days ahead: clock skew
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FtpDirEntry e;
    ASSERT_TRUE(ParseFtpListingLine(c.line, kFtpCodePageAnsi, kNow, &e));
    EXPECT_EQ(e.time, static_cast<uint32_t>(At(c.year, c.month, c.day, 10, 0)));
  }
}

// Many of these lines miss a known format by a single field, such as month 13, hour 13 with PM, or
// a size of "abc", so a parser that skips one check turns them into entries.
TEST(FtpListingTest, LinesOfNoKnownFormOrDamagedAreNoEntries) {
  const char* lines[] = {
      "",
      "x",
      "total 1234",
      "+no tab here",
      "+r,s1,\t",
      "-rw-r--r--   1 owner group",
      "-rw-r--r--   1 owner group 99 Xyz  7 2025 not a month",
      "-rw-r--r--   1 owner group 99 Mar 77 2025 bad day",
      "-rw-r--r--   1 owner group 99 Mar  7 25:61 bad time",
      "-rw-r--r--   1 owner group 99 Mar  7 2025",
      "drwxr-xr-x   2 owner group  abc Mar  7 2025 size not a number",
      "FILE.TXT;1 1/3 7-XXX-2026 09:05",
      "FILE.TXT;1 1/3",
      "13-07-26  09:05PM  <DIR>  bad month",
      "03-07-26  13:05PM  <DIR>  bad hour",
      "03-07-26  09:05  <DIR>  no am or pm",
      "03-07-26  09:05PM  <FILE>  neither",
  };
  for (const char* line : lines) {
    FtpDirEntry e;
    EXPECT_FALSE(ParseFtpListingLine(line, kFtpCodePageUtf8, kNow, &e)) << line;
  }
}

// One name in three encodings: the accented letter is C3 A9 in UTF-8, E9 in the ANSI code page and
// 82 in the OEM one. The same text must come out each time, which shows that the code page passed
// in decides and not a guess from the bytes.
TEST(FtpListingTest, NamesAreDecodedWithTheSessionCodePage) {
  FtpDirEntry e;
  ASSERT_TRUE(ParseFtpListingLine("-rw-r--r-- 1 o g 1 Mar  1  2026 caf\xC3\xA9", kFtpCodePageUtf8,
                                  kNow, &e));
  EXPECT_EQ(e.name, u"caf\u00E9");
  ASSERT_TRUE(ParseFtpListingLine("-rw-r--r-- 1 o g 1 Mar  1  2026 caf\xE9", kFtpCodePageAnsi, kNow,
                                  &e));
  EXPECT_EQ(e.name, u"caf\u00E9");
  ASSERT_TRUE(ParseFtpListingLine("-rw-r--r-- 1 o g 1 Mar  1  2026 caf\x82", kFtpCodePageOem, kNow,
                                  &e));
  EXPECT_EQ(e.name, u"caf\u00E9");
  // Longer than the entry's field: not an entry rather than a wrong name.
  const std::string long_name = "-rw-r--r-- 1 o g 1 Mar  1  2026 " + std::string(300, 'n');
  EXPECT_FALSE(ParseFtpListingLine(long_name, kFtpCodePageUtf8, kNow, &e));
}

}  // namespace
}  // namespace talvo
