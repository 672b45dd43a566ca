// The container: entries written and read back in every method, the listing, the update
// protocol with its nesting, abort and failure, deletion, and the limits of the format.
#include "archive/zip_archive.h"

#include <zlib.h>

#include <algorithm>

#include "archive/tests/archive_test_support.h"
#include "archive/work_buffer.h"
#include "base/byte_order.h"
#include "base/format.h"
#include "base/text.h"
#include "platform/device.h"

namespace talvo::testing {
namespace {

// Computes the expected checksum with zlib directly, so the archive's own value is checked against
// an independent one.
uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                     static_cast<uInt>(data.size())));
}

using ZipArchiveTest = ArchiveTest;

// Every method and level, each with and without encryption, written inside one update
// (so that the zlib states are reused across levels) and read back.
TEST_F(ZipArchiveTest, EntriesOfEveryKindReadBackUnchanged) {
  struct Kind {
    int level;
    const char16_t* password;
    bool aes;
  };
  const Kind kinds[] = {{0, u"", false},    {1, u"", false},      {6, u"", false},
                        {9, u"", false},    {0, u"pw", false},    {6, u"pw", false},
                        {9, u"pw", false},  {0, u"secret", true}, {1, u"secret", true},
                        {6, u"secret", true}};
  std::vector<TestEntry> planned;
  for (size_t i = 0; i < std::size(kinds); ++i) {
    // Even entries deflate well and odd ones hardly at all. The index also goes into size and
    // seed, so no two entries share their contents and a mix-up would show.
    planned.emplace_back(u"dir/entry" + ToU16(i) + u".txt",
                         i % 2 == 0 ? CompressibleData(100000 + i * 3001, static_cast<uint32_t>(i))
                                    : RandomData(70000 + i, static_cast<uint32_t>(i)),
                         kinds[i].password, kinds[i].level, kinds[i].aes);
  }
  std::unique_ptr<ZipArchive> zip;
  ASSERT_EQ(CreateZip(u"\\all.zip", true, &zip), 0u);
  ASSERT_EQ(zip->BeginUpdate(), 0u);
  for (const TestEntry& e : planned) ASSERT_EQ(AddEntryTo(zip.get(), e), 0u);
  // Entries of the open update can be read before the commit.
  std::string data;
  // Entry 5 is the level 6 one with the password "pw". Its data lies only in the uncommitted copy
  // at this point, so reading has to look there.
  ASSERT_EQ(ReadEntryFrom(zip.get(), planned[5].name, u"pw", &data), 0u);
  EXPECT_EQ(data, planned[5].data);
  ASSERT_EQ(zip->CommitUpdate(true), 0u);
  ASSERT_EQ(DestroyZip(std::move(zip), false), 0u);

  zip = Open(u"\\all.zip");
  ASSERT_EQ(zip->entry_count(), planned.size());
  for (size_t i = 0; i < planned.size(); ++i) {
    SCOPED_TRACE(i);
    // Looking entries up by name keeps the check independent of the order in which a reopened
    // archive lists them.
    const ZipEntry& entry = zip->entry(static_cast<size_t>(zip->FindEntry(planned[i].name)));
    // Level 0 stores (method 0) and other levels deflate (method 8). For AES entries, too, the
    // listing gives this underlying method and not a marker for the encryption.
    EXPECT_EQ(entry.method, planned[i].level == 0 ? 0 : 8);
    EXPECT_EQ(entry.encrypted(), !planned[i].password.empty());
    EXPECT_EQ(entry.aes(), planned[i].aes);
    EXPECT_EQ(entry.crc, Crc(planned[i].data));
    EXPECT_EQ(entry.size, planned[i].data.size());
    ASSERT_EQ(ReadEntryFrom(zip.get(), planned[i].name, planned[i].password, &data), 0u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing some 100000 bytes.
    EXPECT_TRUE(data == planned[i].data);
  }
}

TEST_F(ZipArchiveTest, StreamReportsKindCountsAndCrc) {
  const std::string data = CompressibleData(50000, 3);
  std::unique_ptr<ZipArchive> zip;
  ASSERT_EQ(CreateZip(u"\\k.zip", true, &zip), 0u);
  ZipFileInfo info;
  info.size = static_cast<uint32_t>(data.size());
  ZipEntryStream* stream = nullptr;
  ASSERT_EQ(zip->AddEntry(u"a", info, u"pw", 9, true, true, &stream), 0u);
  EXPECT_EQ(stream->kind(), kStreamDeflate);
  ASSERT_EQ(stream->Write(data.data(), static_cast<uint32_t>(data.size())), 0u);
  // Count and checksum follow the bytes handed in, so they are complete before the stream is
  // closed, whatever the deflater still holds back.
  EXPECT_EQ(stream->uncompressed_count(), data.size());
  EXPECT_EQ(stream->crc(), Crc(data));
  ASSERT_EQ(zip->CloseEntry(stream), 0u);
  // The compressed size is final only after CloseEntry, which lets the deflater write out its
  // rest.
  const uint32_t compressed = zip->entry(0).compressed_size;
  ASSERT_EQ(DestroyZip(std::move(zip), false), 0u);

  zip = Open(u"\\k.zip");
  ASSERT_EQ(zip->OpenEntry(u"a", u"pw", &stream), 0u);
  EXPECT_EQ(stream->kind(), kStreamInflate);
  EXPECT_EQ(stream->expected_crc(), Crc(data));
  // The buffer is 10 bytes larger than the data, so a single read has to reach the end and report
  // the exact count.
  std::string buffer(data.size() + 10, '\0');
  uint32_t got = 0;
  ASSERT_EQ(stream->Read(buffer.data(), static_cast<uint32_t>(buffer.size()), &got), 0u);
  EXPECT_EQ(got, data.size());
  EXPECT_EQ(stream->uncompressed_count(), data.size());
  // The entry's compressed size includes 20 bytes of this AES entry that the stream's own count
  // leaves out.
  EXPECT_EQ(stream->compressed_count() + 20, compressed);
  EXPECT_EQ(zip->CloseEntry(stream), 0u);
}

TEST_F(ZipArchiveTest, ListingGivesStoredAttributesTimeAndEncryptionBit) {
  // The odd second shows the rounding: DOS times count in steps of two seconds, so 59 comes back
  // as 58. February 29 exists only because 2024 is a leap year.
  const FileTime modified = LocalTime(2024, 2, 29, 23, 59, 59);
  WriteArchive(u"\\l.zip", {{u"plain", "abc", u"", 6, false, 0x21 | 0x80 | 0x100, modified},
                            {u"secret", "xyz", u"pw", 6, false, 0x20, modified}});
  auto zip = Open(u"\\l.zip");
  std::u16string name;
  ZipFileInfo info;
  ASSERT_EQ(zip->GetEntryInfo(0, &name, &info), 0u);
  EXPECT_EQ(name, u"plain");
  EXPECT_EQ(info.mask, 7u);
  // Of the attributes given, 0x80 and 0x100 do not come back; only 0x21 is kept.
  EXPECT_EQ(info.attributes, 0x21u);
  EXPECT_EQ(info.modified, LocalTime(2024, 2, 29, 23, 59, 58));  // two-second steps
  EXPECT_EQ(info.size, 3u);
  EXPECT_EQ(info.crc, Crc("abc"));
  ASSERT_EQ(zip->GetEntryInfo(1, &name, &info), 0u);
  // Bit 0x40 was never passed in; the listing adds it for an encrypted entry.
  EXPECT_EQ(info.attributes, 0x20u | 0x40u);
  // Two entries have indexes 0 and 1, so 2 is the first one out of range.
  EXPECT_EQ(zip->GetEntryInfo(2, &name, &info), err::kNoSuchFileOrDirectory);
}

TEST_F(ZipArchiveTest, EntryWithoutTimeGetsTheDeviceLocalTime) {
  // The clock is set before writing because AddEntryTo passes no time for this entry. The 20
  // seconds are even, so no rounding disturbs the comparison.
  dev_->clock()->SetUtc(UnixSecondsToFileTime(1700000000));  // 2023-11-14 22:13:20 UTC
  WriteArchive(u"\\t.zip", {{u"a", "1"}});
  auto zip = Open(u"\\t.zip");
  EXPECT_EQ(zip->entry(0).modified, LocalTime(2023, 11, 14, 22, 13, 20));
}

// Empty files and folders are never encrypted; a file that was listed empty but has
// data when it is stored is encrypted all the same.
TEST_F(ZipArchiveTest, EncryptionDependsOnSizeFolderAndActualData) {
  std::unique_ptr<ZipArchive> zip;
  ASSERT_EQ(CreateZip(u"\\e.zip", true, &zip), 0u);
  ASSERT_EQ(AddEntryTo(zip.get(), {u"empty", "", u"pw"}), 0u);
  ASSERT_EQ(AddEntryTo(zip.get(), {u"folder/", "", u"pw", 0, false, 0x10}), 0u);
  for (bool aes : {false, true}) {
    // The declared size is only a forecast. Nine bytes follow, so the decision to encrypt cannot
    // rest on the zero given here.
    ZipFileInfo info;  // size 0 declared
    ZipEntryStream* stream = nullptr;
    const std::u16string name = aes ? u"grown-aes" : u"grown";
    ASSERT_EQ(zip->AddEntry(name, info, u"pw", 6, true, aes, &stream), 0u);
    ASSERT_EQ(stream->Write("late data", 9), 0u);
    ASSERT_EQ(zip->CloseEntry(stream), 0u);
  }
  ASSERT_EQ(DestroyZip(std::move(zip), false), 0u);
  zip = Open(u"\\e.zip");
  EXPECT_FALSE(zip->entry(static_cast<size_t>(zip->FindEntry(u"empty"))).encrypted());
  EXPECT_FALSE(zip->entry(static_cast<size_t>(zip->FindEntry(u"folder/"))).encrypted());
  EXPECT_TRUE(zip->entry(static_cast<size_t>(zip->FindEntry(u"grown"))).encrypted());
  EXPECT_TRUE(zip->entry(static_cast<size_t>(zip->FindEntry(u"grown-aes"))).aes());
  std::string data;
  EXPECT_EQ(ReadEntryFrom(zip.get(), u"grown-aes", u"pw", &data), 0u);
  EXPECT_EQ(data, "late data");
  // The refusal without a password proves that the late data really was encrypted and not merely
  // flagged.
  EXPECT_EQ(ReadEntryFrom(zip.get(), u"grown", u"", &data), err::kWrongPassword);
}

TEST_F(ZipArchiveTest, WrongOrMissingPasswordIsRefused) {
  WriteArchive(u"\\p.zip", {{u"zc", "data", u"right"}, {u"aes", "data", u"right", 6, true}});
  auto zip = Open(u"\\p.zip");
  std::string data;
  for (const char16_t* name : {u"zc", u"aes"}) {
    EXPECT_EQ(ReadEntryFrom(zip.get(), name, u"wrong", &data), err::kWrongPassword);
    EXPECT_EQ(ReadEntryFrom(zip.get(), name, u"", &data), err::kWrongPassword);
    // The right password works straight after two refusals. A refused entry therefore leaves no
    // stream open, or this would fail as busy.
    EXPECT_EQ(ReadEntryFrom(zip.get(), name, u"right", &data), 0u);
  }
  EXPECT_EQ(ReadEntryFrom(zip.get(), u"missing", u"", &data), err::kFileNotFound);
}

// Names need not be unique. The reopened list is sorted by name, with both copies kept next to
// each other, and a lookup settles on the one added last.
TEST_F(ZipArchiveTest, DuplicateNamesFindTheLaterEntry) {
  WriteArchive(u"\\d.zip", {{u"b", "first"}, {u"a", "x"}, {u"b", "second"}});
  auto zip = Open(u"\\d.zip");
  std::vector<std::u16string> names;
  for (size_t i = 0; i < zip->entry_count(); ++i) names.push_back(zip->entry(i).name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"b", u"b"}));
  std::string data;
  ASSERT_EQ(ReadEntryFrom(zip.get(), u"b", u"", &data), 0u);
  EXPECT_EQ(data, "second");
}

// New entries are written into the copy before the kept ones are copied behind them;
// the directory lists the old entries (sorted) first, then the new ones as added; the
// archive keeps its times.
TEST_F(ZipArchiveTest, UpdateOrdersEntriesAndKeepsArchiveTimes) {
  WriteArchive(u"\\u.zip", {{u"old-b", "bbb"}, {u"old-a", "aaa"}});
  // Both times have even seconds and lie far from the device's present, so a rewritten time could
  // not pass for the old one.
  const FileTime created = LocalTime(2020, 1, 2, 3, 4, 6);
  const FileTime written = LocalTime(2021, 5, 6, 7, 8, 10);
  ASSERT_EQ(platform::CurrentDevice()->files().SetTimes(u"\\u.zip", &created, nullptr, &written), 0u);

  auto zip = Open(u"\\u.zip");
  ASSERT_EQ(zip->BeginUpdate(), 0u);
  ASSERT_EQ(AddEntryTo(zip.get(), {u"new-z", "zzz"}), 0u);
  ASSERT_EQ(AddEntryTo(zip.get(), {u"new-c", "ccc"}), 0u);
  ASSERT_EQ(zip->CommitUpdate(true), 0u);
  std::vector<std::u16string> names;
  for (size_t i = 0; i < zip->entry_count(); ++i) names.push_back(zip->entry(i).name);
  // The list in memory is not sorted again after the commit: the old entries stand at 0 and 1, the
  // new ones at 2 and 3 in the order they were added.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"old-a", u"old-b", u"new-z", u"new-c"}));
  // List order and file order differ: new-c is last in the list but lies ahead of old-a in the
  // file, and new-z starts it at offset 0. Code that walks the entries must not take their offsets
  // as rising.
  EXPECT_LT(zip->entry(3).header_offset, zip->entry(0).header_offset);
  EXPECT_EQ(zip->entry(2).header_offset, 0u);
  std::string data;
  ASSERT_EQ(ReadEntryFrom(zip.get(), u"old-b", u"", &data), 0u);
  EXPECT_EQ(data, "bbb");
  // The archive is released so that its times and the folder show the finished state, with no
  // temporary file beside it.
  zip.reset();

  platform::FindData info;
  ASSERT_EQ(platform::CurrentDevice()->files().GetInfo(u"\\u.zip", &info), 0u);
  EXPECT_EQ(info.creation_time, created);
  EXPECT_EQ(info.last_write_time, written);
  EXPECT_EQ(FilesIn(u"\\"), (std::vector<std::u16string>{u"u.zip"}));
  zip = Open(u"\\u.zip");
  names.clear();
  for (size_t i = 0; i < zip->entry_count(); ++i) names.push_back(zip->entry(i).name);
  // Opening the file again sorts by name, so indexes kept from before the reopening no longer fit.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"new-c", u"new-z", u"old-a", u"old-b"}));
}

TEST_F(ZipArchiveTest, NestedUpdateCommitsOnceAtTheOutermostLevel) {
  WriteArchive(u"\\n.zip", {{u"a", "a"}});
  const std::string before = Bytes(u"\\n.zip");
  auto zip = Open(u"\\n.zip");
  // This level stays open around both additions, so closing their entries commits nothing by
  // itself. The file changes once, when the matching CommitUpdate ends the outermost level.
  ASSERT_EQ(zip->BeginUpdate(), 0u);
  ASSERT_EQ(AddEntryTo(zip.get(), {u"b", "b"}), 0u);
  ASSERT_EQ(AddEntryTo(zip.get(), {u"c", "c"}), 0u);
  EXPECT_EQ(Bytes(u"\\n.zip"), before);  // nothing committed yet
  ASSERT_EQ(zip->CommitUpdate(true), 0u);
  EXPECT_NE(Bytes(u"\\n.zip"), before);
  EXPECT_EQ(zip->entry_count(), 3u);
  EXPECT_FALSE(zip->updating());
}

TEST_F(ZipArchiveTest, AbortedUpdateLeavesArchiveAndListUnchanged) {
  WriteArchive(u"\\ab.zip", {{u"keep", "k"}, {u"gone", "g"}});
  const std::string before = Bytes(u"\\ab.zip");
  auto zip = Open(u"\\ab.zip");
  ASSERT_EQ(zip->BeginUpdate(), 0u);
  ASSERT_EQ(AddEntryTo(zip.get(), {u"n1", "1"}), 0u);
  ASSERT_EQ(zip->RemoveEntryAt(static_cast<size_t>(zip->FindEntry(u"gone"))), 0u);
  // Adds an inner level to the open update. CommitUpdate(false) ends only that level and succeeds,
  // but marks the update as a whole as aborted, so new levels and new entries are refused until
  // the outer level ends too.
  ASSERT_EQ(zip->BeginUpdate(), 0u);
  ASSERT_EQ(zip->CommitUpdate(false), 0u);  // the inner level aborts the whole update
  EXPECT_EQ(zip->BeginUpdate(), err::kZipUpdateAborted);
  ZipEntryStream* stream = nullptr;
  EXPECT_EQ(zip->AddEntry(u"n2", ZipFileInfo{}, u"", 6, true, false, &stream),
            err::kZipUpdateAborted);
  // The refused BeginUpdate above opened no level, so one call ends the outer one. Asking for a
  // commit here does not revive the update: it returns 0, yet the changes are dropped.
  ASSERT_EQ(zip->CommitUpdate(true), 0u);
  EXPECT_EQ(Bytes(u"\\ab.zip"), before);
  // The added entry has gone and the removed one is back, at index 0 because "gone" sorts before
  // "keep".
  ASSERT_EQ(zip->entry_count(), 2u);
  EXPECT_EQ(zip->entry(0).name, u"gone");
  EXPECT_EQ(FilesIn(u"\\"), (std::vector<std::u16string>{u"ab.zip"}));
  // The archive works on after the abort.
  ASSERT_EQ(AddEntryTo(zip.get(), {u"n3", "3"}), 0u);
  EXPECT_EQ(zip->entry_count(), 3u);
}

// A card with little room: the copy cannot be completed, the archive stays as it was,
// and its directory is read again.
TEST_F(ZipArchiveTest, FailedUpdateLeavesArchiveUnchanged) {
  // The size is chosen so that both additions fit and only the commit runs out of room.
  dev_->AddCard(u"Small Card", 650 * 1024);
  WriteArchive(u"\\Small Card\\f.zip", {{u"a", RandomData(200 * 1024, 1), u"", 0},
                                        {u"b", RandomData(100 * 1024, 2), u"pw", 6, true}});
  const std::string before = Bytes(u"\\Small Card\\f.zip");
  auto zip = Open(u"\\Small Card\\f.zip");
  ASSERT_EQ(zip->BeginUpdate(), 0u);
  ASSERT_EQ(AddEntryTo(zip.get(), {u"c", RandomData(150 * 1024, 3), u"", 0}), 0u);
  // An entry added in the open update cannot be deleted by name before that update ends.
  ASSERT_EQ(zip->DeleteEntry(u"c"), err::kZipEntryInUse);
  ASSERT_EQ(zip->RemoveEntryAt(static_cast<size_t>(zip->FindEntry(u"a"))), 0u);
  // 150 + 100 + 300 (copy) does not fit beside the 300 of the archive.
  ASSERT_EQ(AddEntryTo(zip.get(), {u"d", RandomData(150 * 1024, 4), u"", 0}), 0u);
  // The archive's 300 KB with c and d make 600 of the 650 KB. Copying the kept entry b adds
  // another 100 KB, so the error comes from the commit and not from an earlier write.
  EXPECT_EQ(zip->CommitUpdate(true), err::kDiskFull);
  EXPECT_EQ(Bytes(u"\\Small Card\\f.zip"), before);
  EXPECT_EQ(FilesIn(u"\\Small Card"), (std::vector<std::u16string>{u"f.zip"}));
  // Both original entries are listed again, including a, whose removal was part of the failed
  // update.
  ASSERT_EQ(zip->entry_count(), 2u);
  std::string data;
  ASSERT_EQ(ReadEntryFrom(zip.get(), u"b", u"pw", &data), 0u);
  // The same size and seed recreate the bytes written at the start, so no copy had to be kept.
  EXPECT_TRUE(data == RandomData(100 * 1024, 2));
}

TEST_F(ZipArchiveTest, DeleteEntryRewritesTheArchive) {
  WriteArchive(u"\\del.zip", {{u"a", "aaa"}, {u"b", CompressibleData(5000, 1), u"pw"}, {u"c", "c"}});
  auto zip = Open(u"\\del.zip");
  EXPECT_EQ(zip->DeleteEntry(u"x"), err::kFileNotFound);
  ASSERT_EQ(zip->DeleteEntry(u"a"), 0u);
  EXPECT_EQ(zip->entry_count(), 2u);
  // Two entries are left after the deletion, so index 2 is already past the end.
  EXPECT_EQ(zip->RemoveEntryAt(2), err::kNoSuchFileOrDirectory);
  zip.reset();
  zip = Open(u"\\del.zip");
  ASSERT_EQ(zip->entry_count(), 2u);
  std::string data;
  ASSERT_EQ(ReadEntryFrom(zip.get(), u"b", u"pw", &data), 0u);
  EXPECT_EQ(data, CompressibleData(5000, 1));
  // Removing index 0 moves the remaining entry down to 0, so the same call twice empties the
  // archive.
  ASSERT_EQ(zip->RemoveEntryAt(0), 0u);
  ASSERT_EQ(zip->RemoveEntryAt(0), 0u);
  ASSERT_EQ(zip->BeginUpdate(), 0u);
  ASSERT_EQ(zip->CommitUpdate(true), 0u);
  // 22 bytes are the length of a zip end record without a comment: no entry data and no directory
  // remain before it.
  EXPECT_EQ(Bytes(u"\\del.zip").size(), 22u);  // an end record alone
}

TEST_F(ZipArchiveTest, NewArchiveAppearsOnlyWhenCommitted) {
  dev_->WriteFile(u"\\exists.zip", "x");
  std::unique_ptr<ZipArchive> zip;
  // Creating never replaces a file, whatever its contents; a single byte that is no archive is
  // enough to be refused.
  EXPECT_EQ(CreateZip(u"\\exists.zip", true, &zip), err::kFileExists);
  EXPECT_EQ(CreateZip(u"\\missing.zip", false, &zip), err::kFileNotFound);

  ASSERT_EQ(CreateZip(u"\\new.zip", true, &zip), 0u);
  ASSERT_EQ(AddEntryTo(zip.get(), {u"a", "a"}), 0u);
  // Until the archive is closed, its data sits under another name, so a crash could not leave a
  // partial file under this one.
  EXPECT_FALSE(dev_->Exists(u"\\new.zip"));
  ASSERT_EQ(DestroyZip(std::move(zip), false), 0u);
  EXPECT_TRUE(dev_->Exists(u"\\new.zip"));

  ASSERT_EQ(CreateZip(u"\\aborted.zip", true, &zip), 0u);
  ASSERT_EQ(AddEntryTo(zip.get(), {u"a", "a"}), 0u);
  EXPECT_EQ(DestroyZip(std::move(zip), true), 0u);
  // An existing archive closed with abort stays as it was.
  zip = Open(u"\\new.zip");
  // No update is open here, so this addition commits on its own, and the bytes saved next already
  // include b. The abort further down can therefore undo only c.
  ASSERT_EQ(AddEntryTo(zip.get(), {u"b", "b"}), 0u);
  const std::string committed = Bytes(u"\\new.zip");
  ASSERT_EQ(zip->BeginUpdate(), 0u);
  ASSERT_EQ(AddEntryTo(zip.get(), {u"c", "c"}), 0u);
  EXPECT_EQ(DestroyZip(std::move(zip), true), 0u);
  EXPECT_EQ(Bytes(u"\\new.zip"), committed);
  // The listing covers both aborts at once: neither aborted.zip nor a temporary file is there.
  EXPECT_EQ(FilesIn(u"\\"), (std::vector<std::u16string>{u"exists.zip", u"new.zip"}));
}

// A file of zero bytes has no end record, yet counts as an archive without entries instead of a
// corrupted one, and it can be added to.
TEST_F(ZipArchiveTest, EmptyArchiveFileOpensWithoutEntries) {
  dev_->WriteFile(u"\\empty.zip", "");
  auto zip = Open(u"\\empty.zip");
  ASSERT_TRUE(zip);
  EXPECT_EQ(zip->entry_count(), 0u);
  ASSERT_EQ(AddEntryTo(zip.get(), {u"a", "abc"}), 0u);
  // The addition has committed by itself, so simply destroying the object loses nothing.
  zip.reset();
  zip = Open(u"\\empty.zip");
  std::string data;
  EXPECT_EQ(ReadEntryFrom(zip.get(), u"a", u"", &data), 0u);
  EXPECT_EQ(data, "abc");
}

// An open entry stream locks the whole archive: reading, adding and deleting are refused alike,
// even for another name. The refused calls give out no stream, so only the first has to be closed.
TEST_F(ZipArchiveTest, OneEntryStreamAtATime) {
  WriteArchive(u"\\one.zip", {{u"a", "abc"}});
  auto zip = Open(u"\\one.zip");
  ZipEntryStream* first = nullptr;
  ZipEntryStream* second = nullptr;
  ASSERT_EQ(zip->OpenEntry(u"a", u"", &first), 0u);
  EXPECT_EQ(zip->OpenEntry(u"a", u"", &second), err::kBusy);
  EXPECT_EQ(zip->AddEntry(u"b", ZipFileInfo{}, u"", 6, true, false, &second), err::kBusy);
  EXPECT_EQ(zip->DeleteEntry(u"a"), err::kBusy);
  EXPECT_EQ(zip->CloseEntry(first), 0u);
}

TEST_F(ZipArchiveTest, TemporaryNamesRunOut) {
  ASSERT_EQ(platform::CurrentDevice()->files().CreateDirectory(u"\\full"), 0u);
  WriteArchive(u"\\full\\a.zip", {{u"a", "a"}});
  // These are REXP000 to REXP099, the temporary names an update may take in the archive's folder.
  // With all of them in use, there is nowhere to write the copy.
  for (int i = 0; i < 100; ++i) {
    dev_->WriteFile(u"\\full\\" + Format(u"REXP%03d.zip", i), "");
  }
  auto zip = Open(u"\\full\\a.zip");
  EXPECT_EQ(zip->BeginUpdate(), err::kInvalidName);
  // Deleting rewrites the archive through the same kind of copy, so it fails alike, and the entry
  // stays in the list.
  EXPECT_EQ(zip->DeleteEntry(u"a"), err::kInvalidName);
  EXPECT_EQ(zip->entry_count(), 1u);
}

TEST_F(ZipArchiveTest, NamesPasswordsAndLevelsOutsideTheLimitsAreRefused) {
  std::unique_ptr<ZipArchive> zip;
  ASSERT_EQ(CreateZip(u"\\lim.zip", true, &zip), 0u);
  // The limit counts UTF-8 bytes, not characters: 259 plain letters take 259 bytes and pass, while
  // 130 umlauts take two bytes each and exceed it with 260.
  const std::u16string longest(259, u'n');
  const std::u16string umlauts(130, u'\u00e4');  // 260 UTF-8 bytes
  EXPECT_EQ(AddEntryTo(zip.get(), {longest, "a"}), 0u);
  EXPECT_EQ(AddEntryTo(zip.get(), {umlauts, "a"}), err::kFilenameTooLong);
  // Passwords: 30 characters, whatever their UTF-8 length; one more is refused, never cut.
  EXPECT_EQ(AddEntryTo(zip.get(), {u"p", "a", std::u16string(30, u'\u20ac')}), 0u);
  // The 30 euro signs accepted above take 90 bytes in UTF-8, while 31 plain letters are one
  // character too many.
  EXPECT_EQ(AddEntryTo(zip.get(), {u"q", "a", std::u16string(31, u'p')}), kPasswordTooLong);
  EXPECT_EQ(AddEntryTo(zip.get(), {u"r", "a", std::u16string(30, u'p'), 6, true}), 0u);
  EXPECT_EQ(AddEntryTo(zip.get(), {u"s", "a", std::u16string(31, u'p'), 6, true}), kPasswordTooLong);
  // Levels end at 9, so 10 is refused before the entry is created.
  EXPECT_EQ(AddEntryTo(zip.get(), {u"t", "a", u"", 10}), err::kInvalidParameter);
  ASSERT_EQ(DestroyZip(std::move(zip), false), 0u);
  zip = Open(u"\\lim.zip");
  // The accepted entries are the longest name, p and r. Refusals made before data is written do
  // not spoil the update around them, unlike the oversized data in the next test.
  EXPECT_EQ(zip->entry_count(), 3u);
  std::string data;
  EXPECT_EQ(ReadEntryFrom(zip.get(), longest, u"", &data), 0u);
  // The first 30 characters are the right password, so cutting the extra one silently would open
  // the entry.
  EXPECT_EQ(ReadEntryFrom(zip.get(), u"p", std::u16string(30, u'\u20ac') + u"p", &data), kPasswordTooLong);
}

// Data beyond the 32-bit fields is refused and the archive is not written. The limit is
// lowered so that the test need not write 4 GiB.
TEST_F(ZipArchiveTest, FileTooLargeForTheFormatIsRefused) {
  const ScopedSizeLimit limit(1 << 20);
  std::unique_ptr<ZipArchive> zip;
  ASSERT_EQ(CreateZip(u"\\big.zip", true, &zip), 0u);
  EXPECT_EQ(AddEntryTo(zip.get(), {u"fits", RandomData(1 << 19, 1), u"", 0}), 0u);
  // One byte beyond the limit of 1048576; the first entry is half that size and passes.
  EXPECT_EQ(AddEntryTo(zip.get(), {u"big", RandomData((1 << 20) + 1, 2), u"", 6}), err::kFileTooLarge);
  // Closing still succeeds, but the earlier entry that did fit is lost along with the large one,
  // so no file appears.
  EXPECT_EQ(DestroyZip(std::move(zip), false), 0u);  // the update was discarded already
  EXPECT_FALSE(dev_->Exists(u"\\big.zip"));
  EXPECT_EQ(FilesIn(u"\\"), std::vector<std::u16string>{});
}

TEST_F(ZipArchiveTest, ManyEntriesAndEmptyEntries) {
  std::vector<TestEntry> planned;
  for (int i = 0; i < 600; ++i) {
    // Each third entry is empty and the others hold as many bytes as their index, so sizes run
    // from 0 to 599.
    planned.push_back({u"f/" + ToU16(static_cast<uint64_t>(i)), i % 3 == 0 ? "" : CompressibleData(i, i)});
  }
  WriteArchive(u"\\many.zip", planned);
  auto zip = Open(u"\\many.zip");
  ASSERT_EQ(zip->entry_count(), 600u);
  std::string data;
  // The samples are an empty entry, one of a single byte, one near the middle and the last. Sorted
  // as text, "f/10" comes before "f/2", so they are fetched by name and not by index.
  for (int i : {0, 1, 299, 599}) {
    ASSERT_EQ(ReadEntryFrom(zip.get(), planned[i].name, u"", &data), 0u);
    EXPECT_EQ(data, planned[i].data);
  }
}

// While a shared work buffer is installed, one stream borrows it and a second stream
// open at the same time (another archive) gets a buffer of its own.
TEST_F(ZipArchiveTest, SharedWorkBufferIsLentToOneStreamAtATime) {
  // The vector has to outlive the installation, as only its address and size are handed over.
  std::vector<uint8_t> shared(65536);
  InstallSharedWorkBuffer(shared.data(), shared.size());
  const std::string source = CompressibleData(300000, 9);
  WriteArchive(u"\\src.zip", {{u"a", source}});
  auto in = Open(u"\\src.zip");
  std::unique_ptr<ZipArchive> out;
  ASSERT_EQ(CreateZip(u"\\dst.zip", true, &out), 0u);
  ZipEntryStream* reader = nullptr;
  ZipEntryStream* writer = nullptr;
  ASSERT_EQ(in->OpenEntry(u"a", u"", &reader), 0u);
  ZipFileInfo info;
  info.size = static_cast<uint32_t>(source.size());
  // Reader and writer belong to different archives because one archive allows only one stream.
  // Both are now open, so they must not work in the same buffer, or deflated input and output
  // would overwrite each other.
  ASSERT_EQ(out->AddEntry(u"a", info, u"", 6, true, false, &writer), 0u);
  char buffer[1000];
  for (;;) {
    uint32_t got = 0;
    ASSERT_EQ(reader->Read(buffer, sizeof(buffer), &got), 0u);
    if (got == 0) break;
    ASSERT_EQ(writer->Write(buffer, got), 0u);
  }
  EXPECT_EQ(in->CloseEntry(reader), 0u);
  EXPECT_EQ(out->CloseEntry(writer), 0u);
  ASSERT_EQ(DestroyZip(std::move(out), false), 0u);
  // The buffer is withdrawn only after both streams have closed and before the vector goes away.
  // The check below then runs without it.
  RemoveSharedWorkBuffer();
  out = Open(u"\\dst.zip");
  std::string data;
  ASSERT_EQ(ReadEntryFrom(out.get(), u"a", u"", &data), 0u);
  EXPECT_TRUE(data == source);
}

TEST_F(ZipArchiveTest, LowMemoryDeviceGetsSmallBuffers) {
  // Acquired before the configuration changes, this buffer shows the usual 32768 bytes for
  // comparison.
  WorkBuffer normal;
  ASSERT_TRUE(normal.Acquire());
  EXPECT_EQ(normal.size(), 32768u);
  platform::DeviceConfig config = dev_->device().config();
  // 194560 bytes are 190 KB of available memory. The size is chosen at Acquire, so only buffers
  // acquired from here on shrink to 8192.
  config.SetInt("device", "memory_available", 194560);
  ASSERT_EQ(dev_->device().UpdateConfig(config), 0u);
  WorkBuffer low;
  ASSERT_TRUE(low.Acquire());
  EXPECT_EQ(low.size(), 8192u);
  // Streams still work with the small buffer.
  const std::string data = CompressibleData(100000, 4);
  WriteArchive(u"\\low.zip", {{u"a", data, u"pw", 9, true}});
  auto zip = Open(u"\\low.zip");
  std::string back;
  ASSERT_EQ(ReadEntryFrom(zip.get(), u"a", u"pw", &back), 0u);
  EXPECT_TRUE(back == data);
}

}  // namespace
}  // namespace talvo::testing
