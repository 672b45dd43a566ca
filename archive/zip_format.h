#pragma once
// The ZIP records as this program writes and reads them: one volume, no ZIP64, no
// comments, no extra field but the 11-byte AES field. All fields little-endian.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "base/filetime.h"

namespace talvo {

inline constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
inline constexpr uint32_t kCentralRecordSignature = 0x02014B50;
inline constexpr uint32_t kEndRecordSignature = 0x06054B50;
inline constexpr uint32_t kDataDescriptorSignature = 0x08074B50;

inline constexpr uint32_t kLocalHeaderSize = 30;
inline constexpr uint32_t kCentralRecordSize = 46;
inline constexpr uint32_t kEndRecordSize = 22;
inline constexpr uint32_t kDataDescriptorSize = 16;
inline constexpr uint32_t kAesExtraFieldSize = 11;
// What an encrypted entry adds to its compressed size: the 12-byte traditional header;
// or the AES salt and verifier (10) plus the authentication code (10).
inline constexpr uint32_t kZipCryptoHeaderSize = 12;
inline constexpr uint32_t kAesHeaderSize = 10;
inline constexpr uint32_t kAesAuthCodeSize = 10;
inline constexpr uint32_t kAesOverhead = kAesHeaderSize + kAesAuthCodeSize;

inline constexpr uint16_t kZipVersion = 20;

// General purpose flags.
inline constexpr uint16_t kGpEncrypted = 0x0001;
inline constexpr uint16_t kGpMaximumLevel = 0x0002;  // level 8 or 9
inline constexpr uint16_t kGpFastLevel = 0x0004;     // level 0, 1 or 2
inline constexpr uint16_t kGpDataDescriptor = 0x0008;

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;
inline constexpr uint16_t kMethodAes = 99;

inline constexpr uint16_t kAesExtraId = 0x9901;
inline constexpr uint16_t kAesExtraDataSize = 7;
inline constexpr uint16_t kAesVendorVersion = 1;  // AE-1: the CRC-32 is kept
inline constexpr uint16_t kAesVendorVersionNoCrc = 2;  // AE-2: the CRC-32 is 0
inline constexpr uint8_t kAesStrength128 = 1;

// Entry names are built in a 260-byte buffer and passwords in a 256-byte one, so their
// UTF-8 forms hold at most 259 and 255 bytes.
inline constexpr size_t kMaxNameBytes = 259;
inline constexpr size_t kMaxPasswordBytes = 255;
// The longest archive path, in characters.
inline constexpr size_t kMaxArchivePath = 259;

// The error for a password too long for the cipher's buffer (ERROR_ILL_FORMED_PASSWORD).
inline constexpr ErrorCode kPasswordTooLong = 1324;

// Offsets inside the central directory record; the local header carries the fields of
// bytes 6 to 31 of the record at offset - 2 (version needed onwards).
namespace central {
inline constexpr size_t kSignature = 0;
inline constexpr size_t kVersionMadeBy = 4;
inline constexpr size_t kVersionNeeded = 6;
inline constexpr size_t kFlags = 8;
inline constexpr size_t kMethod = 10;
inline constexpr size_t kTime = 12;
inline constexpr size_t kDate = 14;
inline constexpr size_t kCrc = 16;
inline constexpr size_t kCompressedSize = 20;
inline constexpr size_t kSize = 24;
inline constexpr size_t kNameLength = 28;
inline constexpr size_t kExtraLength = 30;
inline constexpr size_t kCommentLength = 32;
inline constexpr size_t kDiskStart = 34;
inline constexpr size_t kInternalAttributes = 36;
inline constexpr size_t kExternalAttributes = 38;
inline constexpr size_t kHeaderOffset = 42;
}  // namespace central

namespace local {
inline constexpr size_t kSignature = 0;
inline constexpr size_t kVersionNeeded = 4;
inline constexpr size_t kFlags = 6;
inline constexpr size_t kMethod = 8;
inline constexpr size_t kTime = 10;
inline constexpr size_t kDate = 12;
inline constexpr size_t kCrc = 14;
inline constexpr size_t kCompressedSize = 18;
inline constexpr size_t kSize = 22;
inline constexpr size_t kNameLength = 26;
inline constexpr size_t kExtraLength = 28;
}  // namespace local

using CentralRecord = std::array<uint8_t, kCentralRecordSize>;

// The local header that corresponds to a central record: signature, then bytes 6 to 31
// of the record with the name length given.
std::array<uint8_t, kLocalHeaderSize> LocalHeaderFromRecord(const CentralRecord& record,
                                                            uint16_t name_length);

// The 11-byte AES extra field for an entry whose real method is `method`.
std::array<uint8_t, kAesExtraFieldSize> MakeAesExtraField(uint16_t method);
// Checks id, size and strength; 0x2000012F for anything else. *method gets the real
// method.
[[nodiscard]] ErrorCode ParseAesExtraField(const uint8_t* field, uint16_t* method);
// False for a field of vendor version 2, whose entries record no CRC-32 (the AES code
// alone guards their data).
bool AesFieldKeepsCrc(const uint8_t* field);

// The end of central directory record.
std::array<uint8_t, kEndRecordSize> MakeEndRecord(uint16_t count, uint32_t directory_size,
                                                  uint32_t directory_offset);

// The 16-byte data descriptor that follows entries with traditional encryption.
std::array<uint8_t, kDataDescriptorSize> MakeDataDescriptor(uint32_t crc,
                                                            uint32_t compressed_size,
                                                            uint32_t size);

// UTF-8 forms of entry names (206 when longer than 259 bytes) and passwords (1324 when
// longer than kMaxPasswordLength characters or 255 bytes). Unpaired surrogates become U+FFFD, as the device's code-page
// conversion does.
[[nodiscard]] ErrorCode EntryNameToUtf8(std::u16string_view name, std::string* out);
[[nodiscard]] ErrorCode PasswordToUtf8(std::u16string_view password, std::string* out);

// Modification times: a FILETIME split into calendar fields as they stand. A DOS
// date-time of 0, or one whose fields make no date, reads back as FILETIME 0.
void ToDosDateTime(FileTime time, uint16_t* dos_date, uint16_t* dos_time);
FileTime FromDosDateTime(uint16_t dos_date, uint16_t dos_time);

// zlib status codes as the program reports them.
[[nodiscard]] ErrorCode ZlibError(int status);

// Sizes and offsets of the format are 32-bit. The limit is lowered by tests so that the
// refusal of a too large file can be shown without writing 4 GiB.
uint64_t ZipSizeLimit();
void SetZipSizeLimitForTesting(uint64_t limit);  // 0 restores the real limit

}  // namespace talvo
