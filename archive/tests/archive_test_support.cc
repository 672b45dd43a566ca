/*
 * Shared helpers for the archive tests: repeatable test data, short routes for writing and reading
 * entries, and a look at the resulting files. The data generators depend only on size and seed, so
 * a failing case can be run again with the same bytes. The entry helpers return the first error
 * they meet instead of asserting, which lets a test expect a particular failure, while the
 * ArchiveTest methods that write, open or load an archive record a test failure themselves.
 */
#include "archive/tests/archive_test_support.h"

#include <fstream>
#include <iterator>

#include "archive/single_file_zip.h"
#include "base/filetime.h"
#include "base/text.h"
#include "platform/device.h"

namespace talvo::testing {
namespace {

// A linear congruential step modulo 2^32. The low 8 bits are dropped because they repeat after
// short periods; the lowest one merely alternates. State 1 becomes 1015568748 and yields 3967065.
uint32_t Next(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

}  // namespace

std::string EncryptionName(const ::testing::TestParamInfo<Encryption>& info) {
  switch (info.param) {
    case Encryption::kNone:
      return "Plain";
    case Encryption::kTraditional:
      return "Traditional";
    case Encryption::kAes:
      return "Aes";
  }
  return "Unknown";
}

// Repeats ten short words, so the result deflates well. The last word may overshoot by up to 7
// characters, which the reserve allows for and the resize cuts off. Seed 1 starts with "device ",
// as 3967065 % 10 is 5.
std::string CompressibleData(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"backup ", "restore ", "archive ", "entry ",  "set ",
                                       "device ", "storage ", "card ",    "file\n", "data "};
  std::string out;
  out.reserve(size + 16);
  uint32_t state = seed;
  while (out.size() < size) out += kWords[Next(&state) % 10];
  out.resize(size);
  return out;
}

std::string RandomData(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  // The XOR gives the same seed a different start state here than in CompressibleData.
  uint32_t state = seed ^ 0x9E3779B9u;
  for (char& c : out) c = static_cast<char>(Next(&state));
  return out;
}

FileTime LocalTime(int year, int month, int day, int hour, int minute, int second) {
  return CalendarTime(year, month, day, hour, minute, second);
}

// Writes at level 6 in steps of `chunk`, which must not be 0 or the loop would never advance.
// 100000 bytes in chunks of 40000 go out as 40000, 40000 and 20000; empty data makes no Write call
// but still gives a finished archive.
ErrorCode WriteSingleFileZip(std::u16string_view path, std::u16string_view name, const std::string& data,
                             std::u16string_view password, bool aes, uint32_t* crc, unsigned deflate_threads,
                             size_t chunk) {
  ZipFileInfo info;
  info.mask = kInfoAttributes | kInfoTime;
  info.attributes = 0x20;
  info.modified = LocalTime(2022, 8, 1, 10, 20, 30);
  info.size = static_cast<uint32_t>(data.size());
  std::unique_ptr<SingleFileZip> zip;
  ErrorCode error = SingleFileZip::Create(path, name, info, password, 6, true, aes, &zip, deflate_threads);
  if (error != err::kOk) return error;
  for (size_t at = 0; at < data.size() && error == err::kOk; at += chunk) {
    error = zip->stream()->Write(data.data() + at, static_cast<uint32_t>(std::min(chunk, data.size() - at)));
  }
  if (error != err::kOk) {
    zip->Discard();
    return error;
  }
  return zip->Finish(crc, false);
}

ErrorCode AddEntryTo(ZipArchive* zip, const TestEntry& entry) {
  ZipFileInfo info;
  info.mask = kInfoAttributes | (entry.modified != 0 ? kInfoTime : 0);
  info.attributes = entry.attributes;
  info.modified = entry.modified;
  info.size = static_cast<uint32_t>(entry.data.size());
  ZipEntryStream* stream = nullptr;
  ErrorCode error = zip->AddEntry(entry.name, info, entry.password, entry.level, true, entry.aes, &stream);
  if (error != 0) return error;
  // Pieces of varying size, so that small writes are gathered and large ones are not.
  size_t at = 0;
  // Sizes run 7, 21, 63 and so on up to 45927 and 137781, then start again at 13; the last piece
  // is cut to what remains.
  size_t piece = 7;
  while (at < entry.data.size() && error == 0) {
    const size_t n = std::min(piece, entry.data.size() - at);
    error = stream->Write(entry.data.data() + at, static_cast<uint32_t>(n));
    at += n;
    piece = piece < 70000 ? piece * 3 : 13;
  }
  const ErrorCode close_error = zip->CloseEntry(stream);
  return error != 0 ? error : close_error;
}

ErrorCode ReadEntryFrom(ZipArchive* zip, std::u16string_view name, std::u16string_view password,
                        std::string* data) {
  data->clear();
  ZipEntryStream* stream = nullptr;
  ErrorCode error = zip->OpenEntry(name, password, &stream);
  if (error != 0) return error;
  std::vector<char> buffer(40000);
  for (;;) {
    uint32_t got = 0;
    error = stream->Read(buffer.data(), static_cast<uint32_t>(buffer.size()), &got);
    // Appended before the error is checked, so `data` keeps what was read up to a failure. A read
    // of 0 bytes without an error is the end of the entry.
    data->append(buffer.data(), got);
    if (error != 0 || got == 0) break;
  }
  // The stream is closed after a read error too; an error from closing is returned only when
  // reading succeeded.
  const ErrorCode close_error = zip->CloseEntry(stream);
  return error != 0 ? error : close_error;
}

// A failed ASSERT leaves only this method, not the calling test, which goes on unless it checks
// for fatal failures.
void ArchiveTest::WriteArchive(std::u16string_view path, const std::vector<TestEntry>& entries) {
  std::unique_ptr<ZipArchive> zip;
  ASSERT_EQ(CreateZip(path, true, &zip), 0u);
  for (const TestEntry& e : entries) ASSERT_EQ(AddEntryTo(zip.get(), e), 0u) << ToUtf8(e.name);
  ASSERT_EQ(DestroyZip(std::move(zip), false), 0u);
}

// ASSERT needs a void function, so a failure is recorded with EXPECT and the caller still gets
// whatever pointer CreateZip left.
std::unique_ptr<ZipArchive> ArchiveTest::Open(std::u16string_view path) {
  std::unique_ptr<ZipArchive> zip;
  EXPECT_EQ(CreateZip(path, false, &zip), 0u);
  return zip;
}

// Reads the host's file directly, past the device's file layer. A file that can't be opened
// records a failure and gives an empty string.
std::string ArchiveTest::Bytes(std::u16string_view path) {
  std::ifstream in(dev_->HostPath(path), std::ios::binary);
  EXPECT_TRUE(in.good()) << ToUtf8(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `folder` must not be empty, because back() is called on it. A folder that can't be searched
// gives an empty list, the same as one without matches. FindFirst already fills the first record,
// hence the do-while.
std::vector<std::u16string> ArchiveTest::FilesIn(std::u16string_view folder) {
  std::vector<std::u16string> names;
  std::u16string pattern(folder);
  if (pattern.back() != u'\\') pattern += u'\\';
  pattern += u"*";
  std::unique_ptr<platform::FindHandle> handle;
  platform::FindData data;
  if (platform::CurrentDevice()->files().FindFirst(pattern, &handle, &data) != 0) return names;
  do {
    names.push_back(data.name);
  } while (handle->Next(&data) == 0);
  return names;
}

}  // namespace talvo::testing
