#pragma once
// The device platform's constants, with the values the device itself uses, so that
// stored attribute bytes, registry types and protocol values mean the same here.

#include <cstdint>

namespace talvo::platform {

// Access rights for opening files.
inline constexpr uint32_t kGenericRead = 0x80000000u;
inline constexpr uint32_t kGenericWrite = 0x40000000u;

// Share modes: what other opens of the same file may do while this one is open.
inline constexpr uint32_t kShareNone = 0;
inline constexpr uint32_t kShareRead = 0x1;
inline constexpr uint32_t kShareWrite = 0x2;

enum class CreateDisposition : uint32_t {
  kCreateNew = 1,         // fails with 80 when the file exists
  kCreateAlways = 2,      // creates or truncates
  kOpenExisting = 3,      // fails with 2 when the file is missing
  kOpenAlways = 4,        // opens or creates
  kTruncateExisting = 5,  // opens and truncates; fails with 2 when missing
};

enum class SeekOrigin : uint32_t { kBegin = 0, kCurrent = 1, kEnd = 2 };

// File attribute bits.
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrSystem = 0x04;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;
inline constexpr uint32_t kAttrInRom = 0x40;
inline constexpr uint32_t kAttrNormal = 0x80;
inline constexpr uint32_t kAttrTemporary = 0x100;  // also marks mounted volumes (cards)
inline constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// Registry roots (the predefined handle values) and value types.
enum class RegRoot : uint32_t {
  kClassesRoot = 0x80000000u,
  kCurrentUser = 0x80000001u,
  kLocalMachine = 0x80000002u,
  kUsers = 0x80000003u,
};
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegDwordBigEndian = 5;
inline constexpr uint32_t kRegLink = 6;
inline constexpr uint32_t kRegMultiSz = 7;

// The storage-identification query of a card volume.
inline constexpr uint32_t kIoctlDiskGetStorageId = 0x71C24;
// Flags of the storage-identification reply: bit 0 set = no manufacturer id,
// bit 1 set = no serial number.
inline constexpr uint32_t kStorageIdNoManufacturer = 0x1;
inline constexpr uint32_t kStorageIdNoSerial = 0x2;

}  // namespace talvo::platform
