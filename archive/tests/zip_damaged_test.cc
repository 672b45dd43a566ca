// Damaged and hostile archives: each damage gives its error code; nothing crashes,
// hangs or reads outside the file (the sanitizers watch).
#include <functional>

#include "archive/tests/archive_test_support.h"
#include "base/byte_order.h"
#include "base/text.h"
#include "tests/support/error_matchers.h"

namespace talvo::testing {
namespace {

class ZipDamagedTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    WriteArchive(u"\\good.zip", {{u"a.txt", CompressibleData(3000, 1), u"", 6},
                                 {u"b.bin", RandomData(500, 2), u"", 0},
                                 {u"c.txt", CompressibleData(2000, 3), u"pw", 6},
                                 {u"d.bin", RandomData(400, 4), u"pw", 0, true},
                                 {u"e.txt", CompressibleData(4000, 5), u"pw", 9, true}});
    good_ = Bytes(u"\\good.zip");
  }

  uint32_t DirectoryOffset() const {
    return GetLe32(reinterpret_cast<const uint8_t*>(good_.data()) + good_.size() - 6);
  }
  // Offset of the central record of entry `index` (in writing order).
  size_t CentralRecord(size_t index) const {
    size_t at = DirectoryOffset();
    for (size_t i = 0; i < index; ++i) {
      const auto* r = reinterpret_cast<const uint8_t*>(good_.data()) + at;
      at += 46 + GetLe16(r + 28) + GetLe16(r + 30);
    }
    return at;
  }
  size_t LocalHeader(size_t index) const {
    return GetLe32(reinterpret_cast<const uint8_t*>(good_.data()) + CentralRecord(index) + 42);
  }
  size_t DataOffset(size_t index) const {
    const size_t at = LocalHeader(index);
    const auto* p = reinterpret_cast<const uint8_t*>(good_.data()) + at;
    return at + 30 + GetLe16(p + 26) + GetLe16(p + 28);
  }

  // Opens the damaged archive and reads every entry: the first error met.
  ErrorCode OpenAndRead(const std::string& bytes) {
    dev_->WriteFile(u"\\bad.zip", bytes);
    std::unique_ptr<ZipArchive> zip;
    ErrorCode error = CreateZip(u"\\bad.zip", false, &zip);
    if (error != 0) return error;
    for (size_t i = 0; i < zip->entry_count(); ++i) {
      std::string data;
      error = ReadEntryFrom(zip.get(), zip->entry(i).name, u"pw", &data);
      if (error != 0) return error;
    }
    return 0;
  }

  std::string good_;
};

TEST_F(ZipDamagedTest, TheUndamagedArchiveReads) { EXPECT_EQ(OpenAndRead(good_), 0u); }

TEST_F(ZipDamagedTest, FilesShorterThanAnEndRecordAreNotArchives) {
  for (size_t n = 1; n < 22; ++n) EXPECT_EQ(OpenAndRead(good_.substr(good_.size() - n)), err::kZipCorrupted) << n;
}

TEST_F(ZipDamagedTest, TruncatedAnywhereIsRefused) {
  for (size_t n = 22; n < good_.size(); n += 7) {
    const ErrorCode error = OpenAndRead(good_.substr(0, n));
    EXPECT_TRUE(error == err::kZipCorrupted || error == err::kZipTruncated ||
                error == err::kZipNoDirSignature)
        << n << ": " << error;
  }
}

TEST_F(ZipDamagedTest, EachDamageGivesItsCode) {
  struct Case {
    const char* what;
    std::function<void(std::string*)> damage;
    ErrorCode expected;
  };
  auto put16 = [](std::string* f, size_t at, uint16_t v) { PutLe16(reinterpret_cast<uint8_t*>(f->data()) + at, v); };
  auto put32 = [](std::string* f, size_t at, uint32_t v) { PutLe32(reinterpret_cast<uint8_t*>(f->data()) + at, v); };
  const size_t end = good_.size() - 22;
  const size_t aes_record = CentralRecord(3);
  const size_t aes_extra = aes_record + 46 + 5;  // after the name "d.bin"
  const std::vector<Case> cases = {
      {"archive comment",
       [&](std::string* f) { put16(f, end + 20, 5); *f += "hello"; }, err::kZipCorrupted},
      {"record with a comment", [&](std::string* f) { put16(f, CentralRecord(1) + 32, 1); }, err::kZipCorrupted},
      {"record with a foreign extra field",
       [&](std::string* f) { put16(f, CentralRecord(0) + 30, 4); }, err::kZipCorrupted},
      {"empty name", [&](std::string* f) { put16(f, CentralRecord(0) + 28, 0); }, err::kZipCorrupted},
      {"record signature", [&](std::string* f) { (*f)[CentralRecord(2)] = 'X'; }, err::kZipNoDirSignature},
      {"directory offset past its start",
       [&](std::string* f) { put32(f, end + 16, DirectoryOffset() + 1); }, err::kZipCorrupted},
      {"directory larger than the file", [&](std::string* f) { put32(f, end + 12, 0x7FFFFFFF); }, err::kZipCorrupted},
      {"absurd entry count", [&](std::string* f) { put16(f, end + 8, 0xFFFF); }, err::kZipTruncated},
      {"end record signature", [&](std::string* f) { (*f)[end + 1] = 'Q'; }, err::kZipCorrupted},
      {"local header past the end", [&](std::string* f) { put32(f, CentralRecord(0) + 42, 0xFFFFFF00u); }, err::kZipTruncated},
      {"local header offset into data", [&](std::string* f) { put32(f, CentralRecord(1) + 42, 7); }, err::kZipCorrupted},
      {"compressed size past the directory",
       [&](std::string* f) { put32(f, CentralRecord(0) + 20, 0xFFFFFFF0u); }, err::kZipCorrupted},
      {"AES field id", [&](std::string* f) { put16(f, aes_extra, 0x9902); }, err::kZipCorrupted},
      {"AES field size", [&](std::string* f) { put16(f, aes_extra + 2, 6); }, err::kZipCorrupted},
      {"AES key strength", [&](std::string* f) { (*f)[aes_extra + 8] = 3; }, err::kZipCorrupted},
      {"unknown method", [&](std::string* f) { put16(f, CentralRecord(0) + 10, 12); }, err::kZipCorrupted},
      {"AES method without its field",
       [&](std::string* f) { put16(f, CentralRecord(1) + 10, 99); }, err::kZipCorrupted},
      {"traditional entry smaller than its header",
       [&](std::string* f) { put32(f, CentralRecord(2) + 20, 5); }, err::kZipCorrupted},
      {"AES entry smaller than salt and code",
       [&](std::string* f) { put32(f, CentralRecord(3) + 20, 15); }, err::kZipCorrupted},
      {"invalid deflate block", [&](std::string* f) { (*f)[DataOffset(0)] = '\xFF'; }, err::kZipCorrupted},
      {"AES ciphertext flipped", [&](std::string* f) { (*f)[DataOffset(3) + 10 + 100] ^= 1; }, err::kCrc},
      {"AES code flipped",
       [&](std::string* f) { (*f)[DataOffset(3) + 10 + 400 + 9] ^= 0x80; }, err::kZipCorrupted},
      {"AES verifier flipped", [&](std::string* f) { (*f)[DataOffset(4) + 8] ^= 1; }, err::kWrongPassword},
  };
  for (const Case& c : cases) {
    std::string bytes = good_;
    c.damage(&bytes);
    EXPECT_EQ(OpenAndRead(bytes), c.expected) << c.what;
  }
}

// An AES entry whose code is damaged delivers its data, then the read that reaches the
// end reports the wrong code, and so does closing it.
TEST_F(ZipDamagedTest, AesCodeMismatchIsReportedAtTheEndOfTheData) {
  std::string bytes = good_;
  bytes[DataOffset(3) + 10 + 400 + 5] ^= 0x55;
  dev_->WriteFile(u"\\bad.zip", bytes);
  std::unique_ptr<ZipArchive> zip;
  ASSERT_EQ(CreateZip(u"\\bad.zip", false, &zip), 0u);
  ZipEntryStream* stream = nullptr;
  ASSERT_EQ(zip->OpenEntry(u"d.bin", u"pw", &stream), 0u);
  char buffer[100];
  uint32_t got = 0;
  ASSERT_EQ(stream->Read(buffer, sizeof(buffer), &got), 0u);
  EXPECT_EQ(got, 100u);
  char rest[1000];
  EXPECT_EQ(stream->Read(rest, sizeof(rest), &got), err::kZipCorrupted);
  EXPECT_EQ(got, 300u);
  EXPECT_EQ(stream->Read(rest, sizeof(rest), &got), err::kZipCorrupted);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(zip->CloseEntry(stream), err::kZipCorrupted);
}

// One flipped byte in an entry's stored data, where the data still decodes: the read
// that reaches the end of the data gives 23, later reads and closing the entry too.
TEST_F(ZipDamagedTest, AFlippedDataByteFailsTheCrcAtTheEnd) {
  struct Case {
    const char* what;
    TestEntry entry;
    size_t header;  // bytes of the data region before the entry's data
  };
  // Noise does not deflate, so the deflater keeps it in stored blocks that still decode
  // with a byte flipped.
  const std::string noise = RandomData(5000, 7);
  const std::vector<Case> cases = {
      {"stored", {u"s.bin", noise, u"", 0}, 0},
      {"deflated", {u"d.bin", noise, u"", 6}, 5},
      {"traditional, stored", {u"t.bin", noise, u"pw", 0}, 12},
      {"traditional, deflated", {u"u.bin", noise, u"pw", 6}, 12 + 5},
      {"AES, stored", {u"a.bin", noise, u"pw", 0, true}, 10},
      {"AES, deflated", {u"b.bin", noise, u"pw", 6, true}, 10 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteArchive(u"\\one.zip", {c.entry});
    good_ = Bytes(u"\\one.zip");
    std::string bytes = good_;
    bytes[DataOffset(0) + c.header + 2500] ^= 0x10;
    dev_->WriteFile(u"\\one.zip", bytes);
    std::unique_ptr<ZipArchive> zip = Open(u"\\one.zip");
    ASSERT_NE(zip, nullptr);
    ZipEntryStream* stream = nullptr;
    ASSERT_EQ(zip->OpenEntry(c.entry.name, u"pw", &stream), err::kOk);
    std::string buffer(8000, '\0');
    uint32_t got = 0;
    EXPECT_EQ(stream->Read(buffer.data(), static_cast<uint32_t>(buffer.size()), &got), err::kCrc);
    EXPECT_EQ(got, noise.size());
    EXPECT_EQ(stream->Read(buffer.data(), 10, &got), err::kCrc);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(zip->CloseEntry(stream), err::kCrc);
    zip.reset();
    EXPECT_THAT(dev_->device().files().DeleteFile(u"\\one.zip"), testing::IsOk());
  }
}

// A reader that takes exactly the recorded size learns of a bad CRC with the last bytes,
// without reading on to the end.
TEST_F(ZipDamagedTest, TheCrcIsCheckedAsSoonAsTheRecordedSizeHasArrived) {
  std::string bytes = good_;
  bytes[DataOffset(1) + 100] ^= 0x01;  // b.bin, stored, 500 bytes
  dev_->WriteFile(u"\\bad.zip", bytes);
  std::unique_ptr<ZipArchive> zip = Open(u"\\bad.zip");
  ZipEntryStream* stream = nullptr;
  ASSERT_EQ(zip->OpenEntry(u"b.bin", u"", &stream), err::kOk);
  char buffer[500];
  uint32_t got = 0;
  EXPECT_EQ(stream->Read(buffer, 499, &got), err::kOk);
  EXPECT_EQ(stream->Read(buffer, 1, &got), err::kCrc);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(zip->CloseEntry(stream), err::kCrc);
}

// Vendor version 2 of WinZip AES records the CRC as 0: such entries read without a CRC
// check, their AES code guarding the data.
TEST_F(ZipDamagedTest, AnAesEntryThatKeepsNoCrcReadsOnItsCodeAlone) {
  std::string bytes = good_;
  const size_t record = CentralRecord(3);
  PutLe16(reinterpret_cast<uint8_t*>(bytes.data()) + record + 46 + 5 + 4, 2);
  PutLe32(reinterpret_cast<uint8_t*>(bytes.data()) + record + 16, 0);
  EXPECT_EQ(OpenAndRead(bytes), err::kOk);
  bytes[DataOffset(3) + 10 + 100] ^= 1;
  EXPECT_EQ(OpenAndRead(bytes), err::kZipCorrupted);
}

// Any single flipped byte: an error or data, never a crash or a read outside the file.
TEST_F(ZipDamagedTest, FlippedBytesAnywhereAreSurvived) {
  for (size_t at = 0; at < good_.size(); at += 31) {
    std::string bytes = good_;
    bytes[at] = static_cast<char>(bytes[at] ^ 0xA5);
    OpenAndRead(bytes);
  }
}

// Updating a damaged archive fails and leaves it as it was.
TEST_F(ZipDamagedTest, UpdateOfADamagedArchiveLeavesItUnchanged) {
  std::string bytes = good_;
  PutLe32(reinterpret_cast<uint8_t*>(bytes.data()) + CentralRecord(1) + 42, 0xFFFFFF00u);
  dev_->WriteFile(u"\\bad.zip", bytes);
  std::unique_ptr<ZipArchive> zip;
  ASSERT_EQ(CreateZip(u"\\bad.zip", false, &zip), 0u);
  EXPECT_EQ(zip->DeleteEntry(u"a.txt"), err::kZipTruncated);
  EXPECT_EQ(zip->entry_count(), 5u);
  zip.reset();
  EXPECT_EQ(Bytes(u"\\bad.zip"), bytes);
  EXPECT_EQ(FilesIn(u"\\"), (std::vector<std::u16string>{u"bad.zip", u"good.zip"}));
}

}  // namespace
}  // namespace talvo::testing
