// "manifest.info" as written and read, damaged and hostile manifests, and which archives
// an update moves.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "ftp/mirror_manifest.h"
#include "ftp/mirror_names.h"
#include "ftp/mirror_sync_plan.h"

namespace talvo {
namespace {

// Builds an entry with defaults that match between two lists, so a test case spells out only what
// differs. The arguments run time, CRC, size, while a manifest line has time, size, CRC. The
// status must not be 0, since WriteManifest and PlanMirrorSync pass over such entries.
ManifestEntry Entry(uint32_t archive, std::u16string name, uint32_t dos_time = 0x5C671234, uint32_t crc = 0x1111,
                    uint32_t size = 100) {
  ManifestEntry e;
  e.archive = archive;
  e.name = std::move(name);
  e.dos_time = dos_time;
  e.crc = crc;
  e.size = size;
  e.status = kManifestFromSet;
  return e;
}

// A manifest of the given entry lines, with the right length in line 1.
std::string Manifest(const std::vector<std::string>& lines, const std::string& line_end = "\n") {
  std::string body = "0\t" + std::to_string(lines.size()) + line_end + line_end;
  for (const std::string& l : lines) body += l + line_end;
  // The length counts line 1 too, which is 24 characters and its line end.
  const size_t total = 24 + line_end.size() + body.size();
  std::string first = "0001 TALVO " + std::to_string(total);
  first.resize(24, ' ');
  return first + line_end + body;
}

// Checks the written text byte by byte before reading it back, because a round trip alone would
// also pass if writer and reader shared the same mistake. The four entries cover a cluster, an
// archive in the set folder, one without a number, and a name outside ASCII.
TEST(MirrorManifestTest, WrittenAsTheFormatSaysAndReadBack) {
  const std::vector<ManifestEntry> entries = {
      Entry(1, u"FI\\My Documents\\a.txt", 0x5C671234, 0xDEADBEEF, 12),
      Entry(0x12 | kManifestSetFolderBit, u"FI\\Data\\big.bin", 0x5C670000, 7, 4000000),
      Entry(kManifestNoNumber, u"odd", 1, 2, 3),
      Entry(2, u"FI\\Data\\ümlaut €.txt"),
  };
  const std::string bytes = WriteManifest(entries);
  const std::string first = bytes.substr(0, bytes.find('\n'));
  ASSERT_EQ(first.size(), 24u);
  EXPECT_EQ(first, ("0001 TALVO " + std::to_string(bytes.size())).append(24 - 11 - std::to_string(bytes.size()).size(), ' '));
  // The fields are archive, time, size, CRC, folder letter and name, with numbers in decimal:
  // 0x5C671234 is 1550258740 and 0xDEADBEEF is 3735928559.
  EXPECT_NE(bytes.find("\n0\t4\n\n1\t1550258740\t12\t3735928559\tS\tFI\\My Documents\\a.txt\n"), std::string::npos)
      << bytes;
  // The folder bit is written as the letter N and not in the number, so 0x12 with the bit set
  // becomes plain 18.
  EXPECT_NE(bytes.find("\n18\t1550254080\t4000000\t7\tN\tFI\\Data\\big.bin\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\nX\t1\t3\t2\tN\todd\n"), std::string::npos) << bytes;

  std::vector<ManifestEntry> read;
  ASSERT_EQ(ReadManifest(bytes, &read), 0u);
  ASSERT_EQ(read.size(), entries.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].archive, entries[i].archive) << i;
    EXPECT_EQ(read[i].name, entries[i].name) << i;
    EXPECT_EQ(read[i].dos_time, entries[i].dos_time) << i;
    EXPECT_EQ(read[i].size, entries[i].size) << i;
    EXPECT_EQ(read[i].crc, entries[i].crc) << i;
    // The status is not part of the file; the reader gives each entry its own, whatever the
    // written one had.
    EXPECT_EQ(read[i].status, kManifestFromServer);
  }
  // The file name is the number as eight hex digits in reverse order: 0x12 is 00000012 and gives
  // 21000000. Letter S puts the archive below smll, N directly in the set folder, and an archive
  // without a number is named after its entry.
  EXPECT_EQ(ManifestArchivePath(read[0]), u"smll\\10000000.zip");
  EXPECT_EQ(ManifestArchivePath(read[1]), u"21000000.zip");
  EXPECT_EQ(ManifestArchivePath(read[2]), u"odd.zip");

  // Entries that are neither walked nor read are left out, but line 2 counts the list.
  std::vector<ManifestEntry> partly = entries;
  partly[0].status = 0;
  ASSERT_EQ(ReadManifest(WriteManifest(partly), &read), 0u);
  EXPECT_EQ(read.size(), 3u);
}

TEST(MirrorManifestTest, TheFirstLineCarriesTheLengthPaddedToTwentyFourCharacters) {
  // 1234 bytes: a name long enough to make it so.
  std::vector<ManifestEntry> entries = {Entry(1, u"x")};
  const size_t base = WriteManifest(entries).size();
  entries[0].name = std::u16string(1234 - base + 1, u'n');
  const std::string bytes = WriteManifest(entries);
  ASSERT_EQ(bytes.size(), 1234u);
  EXPECT_EQ(bytes.substr(0, 25), "0001 TALVO 1234         \n");
}

TEST(MirrorManifestTest, CarriageReturnLineEndsReadLikeLineFeeds) {
  const std::vector<std::string> lines = {"3\t10\t20\t30\tS\tFI\\a", "4\t11\t21\t31\tN\tFI\\b"};
  std::vector<ManifestEntry> lf;
  std::vector<ManifestEntry> crlf;
  ASSERT_EQ(ReadManifest(Manifest(lines), &lf), 0u);
  ASSERT_EQ(ReadManifest(Manifest(lines, "\r\n"), &crlf), 0u);
  ASSERT_EQ(crlf.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(crlf[i].name, lf[i].name);
    EXPECT_EQ(crlf[i].archive, lf[i].archive);
  }
  EXPECT_EQ(crlf[1].archive, 4u | kManifestSetFolderBit);
  // A number written with the folder bit reads the same.
  ASSERT_EQ(ReadManifest(Manifest({"2147483652\t11\t21\t31\tN\tFI\\b"}), &lf), 0u);
  // 2147483652 is 0x80000004: the folder bit on top of archive 4.
  EXPECT_EQ(lf[0].archive, 4u | kManifestSetFolderBit);
}

// One bad line must reject the whole manifest, even after good ones, so that no caller acts on
// part of a list. The cases with bad fields go through Manifest(), which states their true length,
// so it is the field that gets them refused. Names of archives without a number become file names,
// hence the cases with paths and dots.
TEST(MirrorManifestTest, ADamagedOrHostileManifestIsRejectedWhole) {
  const std::string good = "1\t10\t20\t30\tS\tFI\\a";
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no entry", Manifest({})},
      {"five fields", Manifest({good, "1\t10\t20\t30\tS"})},
      {"seven fields", Manifest({good, good + "\tmore"})},
      {"an empty line among the entries", Manifest({good, "", good})},
      {"a number that is no number", Manifest({"1x\t10\t20\t30\tS\tFI\\a"})},
      {"a number over 32 bits", Manifest({"1\t4294967296\t20\t30\tS\tFI\\a"})},
      {"archive 0", Manifest({"0\t10\t20\t30\tS\tFI\\a"})},
      {"a cluster number with the folder bit", Manifest({"2147483649\t10\t20\t30\tS\tFI\\a"})},
      {"an unknown folder letter", Manifest({"1\t10\t20\t30\tQ\tFI\\a"})},
      {"an empty name", Manifest({"1\t10\t20\t30\tS\t"})},
      {"a name that is no UTF-8", Manifest({"1\t10\t20\t30\tS\tFI\\\xff\xfe"})},
      {"X with a path", Manifest({"X\t10\t20\t30\tN\t..\\..\\..\\Windows\\evil"})},
      {"X with a slash", Manifest({"X\t10\t20\t30\tN\tsub/evil"})},
      {"X with a dot-dot name", Manifest({"X\t10\t20\t30\tN\t.."})},
      {"X in smll", Manifest({"X\t10\t20\t30\tS\tname"})},
      {"the magic changed", "0002" + Manifest({good}).substr(4)},
      {"cut short", Manifest({good, good}).substr(0, Manifest({good, good}).size() - 5)},
      {"longer than it says", Manifest({good}) + good + "\n"},
      {"the length never written", [&] {
         std::string m = Manifest({good});
         return m.replace(11, 13, "X            ");
       }()},
      {"line 3 not empty", [&] {
         std::string m = Manifest({good});
         const size_t third = m.find('\n', 25) + 1;
         m.insert(third, 1, 'z');
         return m;
       }()},
      {"over the size limit", std::string(kManifestMaxBytes + 1, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with an entry in the list, so the check below proves that a failed read clears the
    // output.
    std::vector<ManifestEntry> entries = {Entry(9, u"left over")};
    EXPECT_EQ(ReadManifest(c.bytes, &entries), err::kFtpInvalidSet);
    EXPECT_TRUE(entries.empty());
  }
}

// A tab left in the name would make a seventh field and a line feed a second line, and either
// would have the manifest refused. The name therefore comes back changed, and a comparison with a
// device name has to put that one through ManifestEntryName first.
TEST(MirrorManifestTest, NamesWithTabsOrLineEndsStayOnTheirLine) {
  const std::vector<ManifestEntry> entries = {Entry(1, u"FI\\a\tb\nc\rd")};
  std::vector<ManifestEntry> read;
  ASSERT_EQ(ReadManifest(WriteManifest(entries), &read), 0u);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, ManifestEntryName(entries[0].name));
  EXPECT_EQ(read[0].name, u"FI\\a?b?c?d");
}

TEST(MirrorNamesTest, OnlyPlainNamesFromTheServerNameFilesOnTheDevice) {
  for (const char16_t* ok : {u"Device Owner 26-03-07 09-05", u"~Owner 26-03-07 09-05", u"=Pinned", u"a.b",
                             u"10000000.zip", u"ümlaut"}) {
    EXPECT_TRUE(IsSafeMirrorName(ok)) << ToUtf8(ok);
  }
  for (const char16_t* bad : {u"", u".", u"..", u"a/b", u"a\\b", u"C:", u"*", u"a?", u"\"q\"", u"<", u">", u"|",
                              u"line\nbreak", u"tab\there", u"\x7F"}) {
    EXPECT_FALSE(IsSafeMirrorName(bad)) << ToUtf8(bad);
  }
  // Length counts too: 256 harmless letters are refused.
  EXPECT_FALSE(IsSafeMirrorName(std::u16string(256, u'a')));

  // Backslashes become slashes and the last one is dropped; the mirror fixture relies on that when
  // it appends "/" and a set name.
  EXPECT_EQ(RemoteFolderOf(u"\\Storage Card\\TalvoBackup\\Photos\\Device Owner 26-03-07 09-05\\"),
            u"/Storage Card/TalvoBackup/Photos/Device Owner 26-03-07 09-05");
  EXPECT_EQ(RemoteParentOf(u"/a/b/~c"), u"/a/b");
  EXPECT_EQ(RemoteNameOf(u"/a/b/~c"), u"~c");
  EXPECT_EQ(RemoteParentOf(u"/a"), u"/");
  EXPECT_EQ(WithoutIncompleteMark(u"~Set"), u"Set");
}

// The flags of a plan as "archive:flags" in the order of the actions.
std::vector<std::string> Actions(std::vector<ManifestEntry> source, std::vector<ManifestEntry> destination) {
  std::vector<std::string> out;
  // The plan takes both lists by pointer, so this works on its own copies and the caller's lists
  // stay as they were.
  for (const MirrorSyncAction& a : PlanMirrorSync(&source, &destination)) {
    // The marker for no number is tested first, since its bits are no archive number. For the
    // others the mask drops the folder bit, which comes back as "N": 5 with the bit set gives
    // "5N".
    std::string key = a.archive.archive == kManifestNoNumber ? Concat({"X", ToUtf8(a.archive.name)})
                                                             : std::to_string(a.archive.archive & 0xFFFF);
    if (a.archive.archive != kManifestNoNumber && (a.archive.archive & kManifestSetFolderBit)) key += "N";
    key += std::string(":") + (a.delete_at_destination ? "d" : "") + (a.copy ? "c" : "");
    out.push_back(key);
  }
  return out;
}

// The plan works by whole archives: one changed, added or missing file moves its archive, and
// several changes in it still give one action. "dc" replaces an archive, "c" adds one and "d"
// removes one the source no longer has. The order of the actions is checked too, with deletions of
// leftover archives after the copies, while the order of the entries within the lists must not
// matter.
TEST(MirrorSyncPlanTest, OnlyArchivesWithChangedFilesMove) {
  using V = std::vector<std::string>;
  const uint32_t kBig = kManifestSetFolderBit;
  struct Case {
    const char* what;
    std::vector<ManifestEntry> source;
    std::vector<ManifestEntry> destination;
    V expected;
  } cases[] = {
      {"nothing changed", {Entry(1, u"a"), Entry(1, u"b"), Entry(2 | kBig, u"c")},
       {Entry(2 | kBig, u"c"), Entry(1, u"b"), Entry(1, u"a")}, {}},
      {"a changed CRC rewrites its archive once",
       {Entry(1, u"a"), Entry(1, u"b", 0x5C671234, 9), Entry(1, u"c", 1, 1), Entry(2, u"d")},
       {Entry(1, u"a"), Entry(1, u"b"), Entry(1, u"c"), Entry(2, u"d")},
       {"1:dc"}},
      {"a changed time too", {Entry(3, u"a", 42)}, {Entry(3, u"a")}, {"3:dc"}},
      {"a new cluster is copied, an old one deleted",
       {Entry(1, u"a"), Entry(4, u"new")}, {Entry(1, u"a"), Entry(3, u"gone")}, {"4:c", "3:d"}},
      {"a file left its archive", {Entry(1, u"a")}, {Entry(1, u"a"), Entry(1, u"b")}, {"1:dc"}},
      {"a cluster and a large-file archive of the same number are two archives",
       {Entry(5, u"a"), Entry(5 | kBig, u"big", 7)}, {Entry(5, u"a"), Entry(5 | kBig, u"big")}, {"5N:dc"}},
      {"an empty destination takes everything", {Entry(1, u"a"), Entry(1, u"b"), Entry(2 | kBig, u"c")}, {},
       {"1:c", "2N:c"}},
      {"archives without a number, each file on its own",
       {Entry(kManifestNoNumber, u"p", 5), Entry(kManifestNoNumber, u"q"), Entry(kManifestNoNumber, u"r")},
       {Entry(kManifestNoNumber, u"p"), Entry(kManifestNoNumber, u"r"), Entry(kManifestNoNumber, u"s")},
       {"Xp:dc", "Xq:c", "Xs:d"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Actions(c.source, c.destination), c.expected);
  }
  // Source entries that were neither walked nor read count for nothing.
  std::vector<ManifestEntry> source = {Entry(1, u"a"), Entry(2, u"b")};
  // Were it counted, archive 2 would show up as "2:c", because the destination does not have it.
  source[1].status = 0;
  EXPECT_EQ(Actions(source, {Entry(1, u"a")}), V{});
}

}  // namespace
}  // namespace talvo
