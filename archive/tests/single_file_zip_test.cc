// The one-entry archive writer and the first-entry peek used for large files.
#include "archive/single_file_zip.h"

#include <zlib.h>

#include "archive/peek_first_entry.h"
#include "archive/tests/archive_test_support.h"
#include "tests/support/run_tool.h"

namespace talvo::testing {
namespace {

using SingleFileZipTest = ArchiveTest;

TEST_F(SingleFileZipTest, WritesAnArchiveOthersRead) {
  const std::string data = CompressibleData(400000, 7);
  uint32_t crc = 0;
  ASSERT_EQ(WriteSingleFileZip(u"\\0000000A.zip", u"\\My Documents\\big.doc", data, u"pw", true, &crc), 0u);
  EXPECT_EQ(crc, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                             static_cast<uInt>(data.size()))));
  // A finished write leaves the archive alone in the folder, with no working file beside it.
  EXPECT_EQ(FilesIn(u"\\"), (std::vector<std::u16string>{u"0000000A.zip"}));
  auto zip = Open(u"\\0000000A.zip");
  ASSERT_EQ(zip->entry_count(), 1u);
  std::string back;
  ASSERT_EQ(ReadEntryFrom(zip.get(), u"\\My Documents\\big.doc", u"pw", &back), 0u);
  EXPECT_TRUE(back == data);
  // Opening holds the file without sharing, so it is released before 7-Zip and PeekFirstEntry open
  // it by path.
  zip.reset();

  const std::string sevenzip = FindTool({"7zz", "7z"});
  if (!sevenzip.empty()) {
    std::string out;
    EXPECT_EQ(RunTool({sevenzip, "t", "-ppw", dev_->HostPath(u"\\0000000A.zip")}, &out), 0) << out;
  }

  PeekedEntry peeked;
  // No password is passed: the name, CRC and size of an AES entry can be read without decrypting
  // anything.
  ASSERT_EQ(PeekFirstEntry(u"\\0000000A.zip", &peeked), 0u);
  EXPECT_EQ(peeked.name, u"\\My Documents\\big.doc");
  EXPECT_EQ(peeked.crc, crc);
  EXPECT_EQ(peeked.size, data.size());
  // WriteSingleFileZip stamps this fixed time; its even second passes unchanged through ZIP's
  // two-second DOS time.
  EXPECT_EQ(peeked.modified, LocalTime(2022, 8, 1, 10, 20, 30));
}

// The old archive stays until the new one is complete; an aborted or failed one leaves
// nothing behind.
TEST_F(SingleFileZipTest, ReplacesOnlyWhenFinished) {
  ASSERT_EQ(WriteSingleFileZip(u"\\big.zip", u"old", "old contents", u"", false, nullptr), 0u);
  const std::string old_bytes = Bytes(u"\\big.zip");

  ZipFileInfo info;
  info.size = 3;
  std::unique_ptr<SingleFileZip> zip;
  // Create, write and Finish are called one by one here, so that the target can be looked at while
  // the new archive is half written; info.size matches the three bytes of "new".
  ASSERT_EQ(SingleFileZip::Create(u"\\big.zip", u"new", info, u"", 0, true, false, &zip), 0u);
  ASSERT_EQ(zip->stream()->Write("new", 3), 0u);
  EXPECT_EQ(Bytes(u"\\big.zip"), old_bytes);
  // The true argument aborts: Finish returns 0, yet the old bytes stay and the unfinished archive
  // is gone.
  EXPECT_EQ(zip->Finish(nullptr, true), 0u);
  EXPECT_EQ(Bytes(u"\\big.zip"), old_bytes);
  EXPECT_EQ(FilesIn(u"\\"), (std::vector<std::u16string>{u"big.zip"}));

  ASSERT_EQ(SingleFileZip::Create(u"\\big.zip", u"new", info, u"", 0, true, false, &zip), 0u);
  // Destroying the object without Finish has to clean up just as the abort does.
  zip.reset();  // discarded
  EXPECT_EQ(FilesIn(u"\\"), (std::vector<std::u16string>{u"big.zip"}));

  {
    // Noise does not deflate, so 2000 bytes pass the limit of 1000; the closing brace lifts the
    // limit before the last write.
    const ScopedSizeLimit limit(1000);
    EXPECT_EQ(WriteSingleFileZip(u"\\big.zip", u"huge", RandomData(2000, 1), u"", false, nullptr),
              err::kFileTooLarge);
  }
  EXPECT_EQ(Bytes(u"\\big.zip"), old_bytes);
  EXPECT_EQ(FilesIn(u"\\"), (std::vector<std::u16string>{u"big.zip"}));

  ASSERT_EQ(WriteSingleFileZip(u"\\big.zip", u"new", "new contents", u"", false, nullptr), 0u);
  PeekedEntry peeked;
  ASSERT_EQ(PeekFirstEntry(u"\\big.zip", &peeked), 0u);
  EXPECT_EQ(peeked.name, u"new");
  EXPECT_EQ(FilesIn(u"\\"), (std::vector<std::u16string>{u"big.zip"}));
}

TEST_F(SingleFileZipTest, PeekNeedsANamedEntryWithData) {
  PeekedEntry peeked;
  EXPECT_EQ(PeekFirstEntry(u"\\none.zip", &peeked), err::kFileNotFound);
  // Level 0 and no data give an entry with a name but nothing to read, which the peek refuses.
  WriteArchive(u"\\empty-entry.zip", {{u"empty", "", u"", 0}});
  EXPECT_EQ(PeekFirstEntry(u"\\empty-entry.zip", &peeked), err::kZipCorrupted);
  dev_->WriteFile(u"\\junk.zip", std::string(100, 'j'));
  EXPECT_EQ(PeekFirstEntry(u"\\junk.zip", &peeked), err::kZipCorrupted);
  // The signature of a local header and nothing more: 4 bytes of the 30 that its fixed part takes.
  dev_->WriteFile(u"\\short.zip", "PK\x03\x04");
  EXPECT_EQ(PeekFirstEntry(u"\\short.zip", &peeked), err::kZipCorrupted);
}

}  // namespace
}  // namespace talvo::testing
