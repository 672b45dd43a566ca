/*
 * Builds and reads the fixed ZIP records field by field at byte offsets, so struct padding and
 * host byte order play no part. Each builder starts from a zeroed array, so a field it does not
 * store goes out as 0. The name and password helpers convert first and then measure the UTF-8
 * bytes, since those are what the buffers must hold. The only state is the size limit, one atomic
 * for the whole process.
 */
#include "archive/zip_format.h"

#include <atomic>
#include <cstring>

#include <zlib.h>

#include "archive/password_length.h"
#include "base/byte_order.h"
#include "base/text.h"

namespace talvo {
namespace {

constexpr uint64_t kFieldLimit = 0xFFFFFFFFull;
std::atomic<uint64_t> g_size_limit{kFieldLimit};

}  // namespace

std::array<uint8_t, kLocalHeaderSize> LocalHeaderFromRecord(const CentralRecord& record,
                                                            uint16_t name_length) {
  std::array<uint8_t, kLocalHeaderSize> header{};
  PutLe32(header.data(), kLocalHeaderSignature);
  // Copies 30 - 4 = 26 bytes in one go, from the version needed to the extra length. This also
  // brings over the record's own name length, so name_length has to be stored after the copy.
  std::memcpy(header.data() + local::kVersionNeeded, record.data() + central::kVersionNeeded,
              kLocalHeaderSize - local::kVersionNeeded);
  PutLe16(header.data() + local::kNameLength, name_length);
  return header;
}

std::array<uint8_t, kAesExtraFieldSize> MakeAesExtraField(uint16_t method) {
  std::array<uint8_t, kAesExtraFieldSize> field{};
  PutLe16(field.data(), kAesExtraId);
  PutLe16(field.data() + 2, kAesExtraDataSize);
  PutLe16(field.data() + 4, kAesVendorVersion);
  field[6] = 'A';
  field[7] = 'E';
  field[8] = kAesStrength128;
  PutLe16(field.data() + 9, method);
  return field;
}

ErrorCode ParseAesExtraField(const uint8_t* field, uint16_t* method) {
  if (GetLe16(field) != kAesExtraId || GetLe16(field + 2) != kAesExtraDataSize ||
      field[8] != kAesStrength128) {
    return err::kZipCorrupted;
  }
  *method = GetLe16(field + 9);
  return err::kOk;
}

// The vendor version is tested only here: ParseAesExtraField accepts any, and whatever is not 2
// counts as keeping its CRC.
bool AesFieldKeepsCrc(const uint8_t* field) { return GetLe16(field + 4) != kAesVendorVersionNoCrc; }

std::array<uint8_t, kEndRecordSize> MakeEndRecord(uint16_t count, uint32_t directory_size,
                                                  uint32_t directory_offset) {
  std::array<uint8_t, kEndRecordSize> end{};
  PutLe32(end.data(), kEndRecordSignature);
  // The entries on this disk and the entries in total, which are equal in a one-volume archive.
  PutLe16(end.data() + 8, count);
  PutLe16(end.data() + 10, count);
  PutLe32(end.data() + 12, directory_size);
  PutLe32(end.data() + 16, directory_offset);
  return end;
}

std::array<uint8_t, kDataDescriptorSize> MakeDataDescriptor(uint32_t crc,
                                                            uint32_t compressed_size,
                                                            uint32_t size) {
  std::array<uint8_t, kDataDescriptorSize> d{};
  PutLe32(d.data(), kDataDescriptorSignature);
  PutLe32(d.data() + 4, crc);
  PutLe32(d.data() + 8, compressed_size);
  PutLe32(d.data() + 12, size);
  return d;
}

ErrorCode EntryNameToUtf8(std::u16string_view name, std::string* out) {
  *out = ToUtf8(name);
  if (out->size() > kMaxNameBytes) return err::kFilenameTooLong;
  return err::kOk;
}

ErrorCode PasswordToUtf8(std::u16string_view password, std::string* out) {
  out->clear();
  if (!PasswordLengthFits(password)) return kPasswordTooLong;
  *out = ToUtf8(password);
  // A UTF-16 unit can take up to three bytes in UTF-8, so a password that passes the character
  // count may still be too long here.
  if (out->size() > kMaxPasswordBytes) return kPasswordTooLong;
  return err::kOk;
}

void ToDosDateTime(FileTime time, uint16_t* dos_date, uint16_t* dos_time) {
  FileTimeToDosDateTime(time, dos_date, dos_time);
}

FileTime FromDosDateTime(uint16_t dos_date, uint16_t dos_time) {
  FileTime time = 0;
  if (!DosDateTimeToFileTime(dos_date, dos_time, &time)) return 0;
  return time;
}

ErrorCode ZlibError(int status) {
  switch (status) {
    case Z_OK:
    case Z_STREAM_END:
      return err::kOk;
    case Z_MEM_ERROR:
      return err::kNotEnoughMemory;
    case Z_ERRNO:
      // Becomes 0xFFFFFFFF in the unsigned ErrorCode.
      return static_cast<ErrorCode>(-1);
    default:
      return err::kZipCorrupted;
  }
}

uint64_t ZipSizeLimit() { return g_size_limit.load(std::memory_order_relaxed); }

void SetZipSizeLimitForTesting(uint64_t limit) {
  g_size_limit.store(limit == 0 ? kFieldLimit : limit, std::memory_order_relaxed);
}

}  // namespace talvo
