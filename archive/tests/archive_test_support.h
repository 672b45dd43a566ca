#pragma once
// Shared helpers of the archive tests: a fresh device, archives written from a table of
// entries, and entry contents read back.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "archive/zip_archive.h"
#include "tests/support/test_device.h"

namespace talvo::testing {

// The ways an entry is written, for tests run once with each.
enum class Encryption { kNone, kTraditional, kAes };
// "Plain", "Traditional", "Aes": the test names of a suite run with each.
std::string EncryptionName(const ::testing::TestParamInfo<Encryption>& info);

struct TestEntry {
  TestEntry(std::u16string name_in, std::string data_in, std::u16string password_in = u"",
            int level_in = 6, bool aes_in = false, uint32_t attributes_in = 0x20,
            FileTime modified_in = 0)
      : name(std::move(name_in)), data(std::move(data_in)), password(std::move(password_in)),
        level(level_in), aes(aes_in), attributes(attributes_in), modified(modified_in) {}

  std::u16string name;
  std::string data;
  std::u16string password;
  int level;
  bool aes;
  uint32_t attributes;
  FileTime modified;  // 0: none given
};

// Text-like bytes that deflate well, and bytes that do not; the same seed gives the
// same bytes.
std::string CompressibleData(size_t size, uint32_t seed);
std::string RandomData(size_t size, uint32_t seed);

// A local FILETIME from calendar fields.
FileTime LocalTime(int year, int month, int day, int hour, int minute, int second);

// Writes `data` as the one entry `name` of a new one-entry archive at `path` (level 6,
// modified 2022-08-01 10:20:30), in writes of `chunk` bytes, deflating on
// `deflate_threads`; *crc (when given) gets the entry's CRC-32. The first error met;
// nothing is left behind then.
[[nodiscard]] ErrorCode WriteSingleFileZip(std::u16string_view path, std::u16string_view name, const std::string& data,
                                           std::u16string_view password, bool aes, uint32_t* crc,
                                           unsigned deflate_threads = 1, size_t chunk = 50000);

// Adds one entry to an open archive and closes its stream; returns the first error.
[[nodiscard]] ErrorCode AddEntryTo(ZipArchive* zip, const TestEntry& entry);
// Reads a whole entry; the error of OpenEntry, Read or CloseEntry.
[[nodiscard]] ErrorCode ReadEntryFrom(ZipArchive* zip, std::u16string_view name, std::u16string_view password,
                        std::string* data);

// Lowers the format's size limit for one test and restores it however the test ends.
class ScopedSizeLimit {
 public:
  explicit ScopedSizeLimit(uint64_t limit) { SetZipSizeLimitForTesting(limit); }
  ~ScopedSizeLimit() { SetZipSizeLimitForTesting(0); }
  ScopedSizeLimit(const ScopedSizeLimit&) = delete;
  ScopedSizeLimit& operator=(const ScopedSizeLimit&) = delete;
};

class ArchiveTest : public DeviceTest {
 protected:
  // Writes a new archive holding `entries`; fails the test on any error.
  void WriteArchive(std::u16string_view path, const std::vector<TestEntry>& entries);
  std::unique_ptr<ZipArchive> Open(std::u16string_view path);
  // The bytes of a device file, read on the host side so that an archive held open
  // (without sharing) can be looked at.
  std::string Bytes(std::u16string_view path);
  // The names of the files in the device folder `folder` ("\" for the root).
  std::vector<std::u16string> FilesIn(std::u16string_view folder);
};

}  // namespace talvo::testing
