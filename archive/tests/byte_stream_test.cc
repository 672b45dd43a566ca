// The byte streams under the archives: memory, buffered file, file opened around other
// openers' share modes, and the comparing sink.
#include <memory>

#include "archive/buffered_file_stream.h"
#include "archive/compare_sink.h"
#include "archive/file_stream.h"
#include "archive/memory_stream.h"
#include "archive/tests/archive_test_support.h"
#include "platform/device.h"

namespace talvo::testing {
namespace {

// When a write does not fit, the capacity becomes the new size plus 1024. 5 bytes give 1029, the
// next 1024 bytes fill that exactly, and one more byte makes it 1030 + 1024 = 2054.
TEST(MemoryStreamTest, GrowsClampsAndReads) {
  MemoryStream m;
  ASSERT_EQ(m.Write("hello", 5), 0u);
  EXPECT_EQ(m.capacity(), 5u + 1024u);
  ASSERT_EQ(m.Write(std::string(1024, 'x').data(), 1024), 0u);
  EXPECT_EQ(m.capacity(), 1029u);  // still fits
  ASSERT_EQ(m.Write("!", 1), 0u);
  EXPECT_EQ(m.capacity(), 1030u + 1024u);
  EXPECT_EQ(m.Size(), 1030u);
  // A seek past the end is refused, not clamped, and leaves the position where the last write
  // ended.
  EXPECT_EQ(m.Seek(5000), err::kSeek);
  EXPECT_EQ(m.Tell(), 1030u);
  ASSERT_EQ(m.Seek(1), 0u);
  char buffer[8];
  uint32_t got = 0;
  ASSERT_EQ(m.Read(buffer, 4, &got), 0u);
  EXPECT_EQ(std::string(buffer, got), "ello");
  // Bytes 5 to 1028 are x and byte 1029 is the exclamation mark, so only 4 bytes remain here. A
  // read of 8 returns those 4 and still succeeds.
  ASSERT_EQ(m.Seek(1026), 0u);
  ASSERT_EQ(m.Read(buffer, 8, &got), 0u);
  EXPECT_EQ(std::string(buffer, got), "xxx!");
}

// The sink stores nothing: what is written is compared with what the source yields at the same
// position. Write finds a differing byte or a source that ends early, but a source with bytes left
// over shows only in CheckEnd.
TEST(CompareSinkTest, ReportsDifferenceShortSourceAndExtraBytes) {
  MemoryStream same("abcdefgh");
  CompareSink sink(&same);
  EXPECT_EQ(sink.Write("abcd", 4), 0u);
  EXPECT_EQ(sink.Write("efgh", 4), 0u);
  EXPECT_EQ(sink.CheckEnd(), 0u);

  MemoryStream other("abcdXfgh");
  CompareSink differs(&other);
  EXPECT_EQ(differs.Write("abcdefgh", 8), err::kItemDiffers);
  EXPECT_EQ(differs.Write("", 0), err::kItemDiffers);  // stays different

  MemoryStream shorter("abc");
  CompareSink short_sink(&shorter);
  EXPECT_EQ(short_sink.Write("abcd", 4), err::kItemDiffers);

  MemoryStream longer("abcdef");
  CompareSink long_sink(&longer);
  EXPECT_EQ(long_sink.Write("abcd", 4), 0u);
  // The four bytes written match, so only the leftover "ef" gives the difference away.
  EXPECT_EQ(long_sink.CheckEnd(), err::kItemDiffers);

  // Larger than its buffer.
  const std::string big = RandomData(100000, 1);
  MemoryStream source(big);
  CompareSink big_sink(&source);
  EXPECT_EQ(big_sink.Write(big.data(), static_cast<uint32_t>(big.size())), 0u);
}

using BufferedFileStreamTest = ArchiveTest;

// With a 4096-byte buffer, the small writes are gathered while the 10000 bytes are too large for
// it. Size, seeks and reads must still see one file of 4 + 10000 + 4 bytes in the order written,
// wherever the bytes currently are.
TEST_F(BufferedFileStreamTest, WritesPatchesAndReadsBack) {
  std::unique_ptr<BufferedFileStream> s;
  ASSERT_EQ(BufferedFileStream::Open(u"\\b.bin", true, platform::kShareNone,
                                     platform::CreateDisposition::kCreateNew, 4096, &s),
            0u);
  const std::string big = RandomData(10000, 1);
  ASSERT_EQ(s->Write("head", 4), 0u);
  ASSERT_EQ(s->Write(big.data(), static_cast<uint32_t>(big.size())), 0u);  // bypasses the buffer
  ASSERT_EQ(s->Write("tail", 4), 0u);
  EXPECT_EQ(s->Size(), 10008u);
  ASSERT_EQ(s->Seek(1), 0u);
  ASSERT_EQ(s->Write("EA", 2), 0u);  // patched behind the end
  // The tail starts at 4 + 10000, so a request for 16 bytes finds only 4.
  ASSERT_EQ(s->Seek(10004), 0u);
  char buffer[16] = {};
  uint32_t got = 0;
  ASSERT_EQ(s->Read(buffer, sizeof(buffer), &got), 0u);  // reads what is still buffered
  EXPECT_EQ(std::string(buffer, got), "tail");
  ASSERT_EQ(s->Seek(0), 0u);
  ASSERT_EQ(s->Read(buffer, 4, &got), 0u);
  EXPECT_EQ(std::string(buffer, got), "hEAd");
  EXPECT_EQ(s->Size(), 10008u);
  // Closing has to bring buffered bytes out to the file before the device's copy is compared;
  // after it the stream takes no more writes.
  ASSERT_EQ(s->Close(), 0u);
  EXPECT_EQ(s->Write("x", 1), err::kInvalidHandle);
  EXPECT_EQ(dev_->ReadFile(u"\\b.bin"), "hEAd" + big + "tail");

  // Reading in pieces that straddle the buffer.
  ASSERT_EQ(BufferedFileStream::Open(u"\\b.bin", false, platform::kShareRead,
                                     platform::CreateDisposition::kOpenExisting, 4096, &s),
            0u);
  std::string back;
  // 3001 does not divide 4096: the second piece covers 3001 to 6001 and so crosses the first
  // buffer boundary. Three full pieces make 9003 bytes, and the fourth read returns the last 1005.
  std::vector<char> piece(3001);
  for (;;) {
    ASSERT_EQ(s->Read(piece.data(), static_cast<uint32_t>(piece.size()), &got), 0u);
    back.append(piece.data(), got);
    // A short read marks the end; a file of an exact multiple of 3001 bytes would end with a read
    // of 0.
    if (got < piece.size()) break;
  }
  EXPECT_TRUE(back == "hEAd" + big + "tail");
  EXPECT_EQ(s->Write("x", 1), err::kAccessDenied);
}

// Another program holds the file open for writing but lets others read: the share
// modes are tried until the one that fits. One that shares nothing keeps it closed.
TEST_F(BufferedFileStreamTest, ReadingFileStreamTriesTheShareModes) {
  dev_->WriteFile(u"\\held.txt", "content");
  platform::FileSystem& fs = platform::CurrentDevice()->files();
  std::unique_ptr<platform::File> holder;
  // The holder has write access, so a reader that shares only reading clashes with it. The open
  // succeeds only with a mode that shares writing as well.
  ASSERT_EQ(fs.CreateFile(u"\\held.txt", platform::kGenericRead | platform::kGenericWrite,
                          platform::kShareRead, platform::CreateDisposition::kOpenExisting,
                          platform::kAttrNormal, &holder),
            0u);
  std::unique_ptr<FileStream> reader;
  ASSERT_EQ(FileStream::OpenForReading(u"\\held.txt", &reader), 0u);
  char buffer[16];
  uint32_t got = 0;
  ASSERT_EQ(reader->Read(buffer, sizeof(buffer), &got), 0u);
  EXPECT_EQ(std::string(buffer, got), "content");
  // Both handles must go before the next open, which shares nothing and would clash with either.
  reader.reset();
  holder.reset();

  ASSERT_EQ(fs.CreateFile(u"\\held.txt", platform::kGenericRead, platform::kShareNone,
                          platform::CreateDisposition::kOpenExisting, platform::kAttrNormal, &holder),
            0u);
  EXPECT_EQ(FileStream::OpenForReading(u"\\held.txt", &reader), err::kSharingViolation);
  // A missing file keeps its own error and is not reported as a sharing conflict.
  EXPECT_EQ(FileStream::OpenForReading(u"\\missing.txt", &reader), err::kFileNotFound);
}

}  // namespace
}  // namespace talvo::testing
