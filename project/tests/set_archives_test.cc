/*
 * Checks how the archive files of a backup set are named and recognised. A number becomes eight
 * hex digits with the lowest digit first, and reading the name back, with or without a path before
 * it, gives the number again. ArchivePath builds on these names and picks the folder by the kind
 * of archive.
 */
#include "project/set_archives.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "project/backup_item.h"

namespace talvo {
namespace {

TEST(SetArchivesTest, NamesAreHexLeastSignificantFirst) {
  const struct {
    uint32_t number;
    std::u16string name;
  } cases[] = {
      {1, u"10000000.zip"},          {0x0F, u"F0000000.zip"},
      {0x10, u"01000000.zip"},       {0x1A, u"A1000000.zip"},
      {0x12345678, u"87654321.zip"}, {0xFFFFFFFF, u"FFFFFFFF.zip"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArchiveName(c.number), c.name) << c.number;
    EXPECT_EQ(ArchiveNumber(c.name), c.number) << c.number;
    // Only the last part of the path counts, so digits in the folder names do not disturb the
    // number.
    EXPECT_EQ(ArchiveNumber(u"\\Storage Card\\TalvoBackup\\P\\X 26-03-07 09-05\\smll\\" + c.name), c.number);
    EXPECT_TRUE(IsArchiveFileName(c.name));
  }
}

TEST(SetArchivesTest, ArchiveNumberRefusesOtherText) {
  EXPECT_EQ(ArchiveNumber(u"0000000.zip"), 0u);   // 11 characters
  EXPECT_EQ(ArchiveNumber(u"a1000000.zip"), 0u);  // lower case is not written
  EXPECT_EQ(ArchiveNumber(u"G1000000.zip"), 0u);
  EXPECT_EQ(ArchiveNumber(u""), 0u);
}

// Recognition is looser than ArchiveNumber: short names, lower case, a leading space, a sign or 0x
// pass, but the text before .zip must be a whole hex number other than 0.
TEST(SetArchivesTest, WhichFilesAreArchives) {
  const struct {
    std::u16string name;
    bool archive;
  } cases[] = {
      {u"10000000.zip", true},  {u"1.zip", true},           {u"a1.ZIP", true},
      {u" 0x1f.zip", true},     {u"-2.zip", true},          {u"0.zip", false},
      {u"00000000.zip", false}, {u"ZZ.zip", false},         {u".zip", false},
      {u"0x.zip", false},       {u"1.zip.bak", false},      {u"1 .zip", false},
      {u"project.error", false}, {u"manifest.info", false}, {u"project.tbenc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsArchiveFileName(c.name), c.archive) << ToUtf8(c.name);
}

TEST(SetArchivesTest, PathsOfClusterAndLargeFileArchives) {
  // Cluster archives go into smll, large-file archives straight into the set.
  EXPECT_EQ(ArchivePath(u"\\C\\S", 2, false), u"\\C\\S\\smll\\20000000.zip");
  EXPECT_EQ(ArchivePath(u"\\C\\S\\", 0x1A, true), u"\\C\\S\\A1000000.zip");
  BackupItem item;
  item.archive_id = 3;
  EXPECT_EQ(ArchivePath(item, u"\\C\\S"), u"\\C\\S\\smll\\30000000.zip");
  item.own_archive = 1;
  EXPECT_EQ(ArchivePath(item, u"\\C\\S"), u"\\C\\S\\30000000.zip");
}

}  // namespace
}  // namespace talvo
