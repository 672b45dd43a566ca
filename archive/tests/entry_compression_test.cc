// The level and password an item's entry gets.
#include "archive/entry_compression.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace talvo {
namespace {

// The levels are those of zlib: 1 is fastest, 6 the usual default, 9 the strongest, and 0 stores
// the data without deflating it.
TEST(EntryCompressionTest, SettingsGiveLevels) {
  EXPECT_EQ(LevelForCompression(kCompressionNormal), 6);
  EXPECT_EQ(LevelForCompression(kCompressionMaximum), 9);
  EXPECT_EQ(LevelForCompression(kCompressionFastest), 1);
  EXPECT_EQ(LevelForCompression(kCompressionOff), 0);
}

// The extension can change two things independently. JPEG and MP3 files drop to level 0 whatever
// the setting, and program files such as .exe, .dll and .lnk lose the password unless known_files
// is set. Neither applies when is_file is false, even if the name ends the same way.
TEST(EntryCompressionTest, ExtensionsDecideForFiles) {
  struct Case {
    uint16_t compression;
    const char16_t* password;
    bool known_files;
    bool is_file;
    const char16_t* path;
    int level;
    const char16_t* result_password;
  };
  // Case is ignored, as "photo.JPG" and "LIB.DLL" show, and the whole extension must match: "a.jp"
  // stays at 6. A .gz file also keeps its level, so being compressed already is not enough by
  // itself.
  const Case cases[] = {
      {kCompressionNormal, u"", false, true, u"\\photo.JPG", 0, u""},
      {kCompressionNormal, u"", false, true, u"\\a.jpeg", 0, u""},
      {kCompressionNormal, u"", false, true, u"\\a.jp", 6, u""},
      {kCompressionNormal, u"", false, true, u"\\archive.tar.gz", 6, u""},
      {kCompressionMaximum, u"", false, true, u"\\Music\\song.Mp3", 0, u""},
      {kCompressionFastest, u"", false, true, u"\\notes.txt", 1, u""},
      {kCompressionNormal, u"pw", false, true, u"\\Windows\\app.exe", 6, u""},
      {kCompressionNormal, u"pw", false, true, u"\\notes.txt", 6, u"pw"},
      {kCompressionNormal, u"pw", true, true, u"\\Windows\\app.exe", 6, u"pw"},
      {kCompressionNormal, u"pw", false, true, u"\\Windows\\LIB.DLL", 6, u""},
      // Stored with compression off, program files still lose the password.
      {kCompressionOff, u"pw", false, true, u"\\x.lnk", 0, u""},
      {kCompressionOff, u"pw", true, true, u"\\x.lnk", 0, u"pw"},
      // Captures and messages keep the project's settings.
      {kCompressionNormal, u"pw", false, false, u"HKLM.exe", 6, u"pw"},
      {kCompressionNormal, u"pw", false, false, u"a.jpg", 6, u"pw"},
  };
  for (const Case& c : cases) {
    const EntryCompression r =
        ChooseEntryCompression(c.compression, c.password, c.known_files, c.is_file, c.path);
    EXPECT_EQ(r.level, c.level) << ToUtf8(c.path);
    EXPECT_EQ(r.password, c.result_password) << ToUtf8(c.path);
  }
}

}  // namespace
}  // namespace talvo
