#pragma once
// The records of an archive's entry list: what a caller gives when it adds an entry
// (ZipFileInfo) and what the archive keeps per entry (ZipEntry).

#include <cstdint>
#include <memory>
#include <string>

#include "archive/zip_format.h"
#include "base/filetime.h"

namespace talvo {

// ZipFileInfo::mask bits.
inline constexpr uint32_t kInfoAttributes = 0x1;
inline constexpr uint32_t kInfoTime = 0x2;
inline constexpr uint32_t kInfoListed = 0x7;  // everything, as entries are listed

// Added to the attributes of a listed entry that is encrypted.
inline constexpr uint32_t kListedEncryptedAttribute = 0x40;
// The attribute bits an entry keeps: read-only, hidden, system, directory, archive.
inline constexpr uint32_t kStoredAttributeMask = 0x37;

struct ZipFileInfo {
  uint32_t mask = 0;
  uint32_t attributes = 0;
  FileTime modified = 0;
  // Uncompressed size. When adding, only whether it is zero counts: an empty file is
  // not encrypted.
  uint32_t size = 0;
  uint32_t crc = 0;
};

// ZipEntry::flags.
inline constexpr uint8_t kEntryEncrypted = 0x02;
inline constexpr uint8_t kEntryWritten = 0x08;  // created during the open update
inline constexpr uint8_t kEntryAes = 0x20;
inline constexpr uint8_t kEntryCrcNotKept = 0x40;  // AES vendor version 2: the CRC field is 0

struct ZipEntry {
  uint32_t header_offset = 0;
  // Where the entry's central record lies in the file it was read from.
  uint32_t directory_pos = 0;
  uint8_t flags = 0;
  uint8_t attributes = 0;
  uint16_t method = 0;  // 0 or 8; for AES entries the real method
  FileTime modified = 0;
  uint32_t size = 0;
  uint32_t crc = 0;
  // From the central record: the size of the data region (encryption header and AES
  // code included).
  uint32_t compressed_size = 0;
  // The central record of an entry written in the open update, built as it is written;
  // null for entries read from the file.
  std::unique_ptr<CentralRecord> record;
  std::u16string name;

  bool encrypted() const { return (flags & kEntryEncrypted) != 0; }
  bool aes() const { return (flags & kEntryAes) != 0; }
  bool written() const { return (flags & kEntryWritten) != 0; }
  bool crc_kept() const { return (flags & kEntryCrcNotKept) == 0; }
};

}  // namespace talvo
