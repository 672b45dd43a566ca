#pragma once
// The records the object store describes itself with: volume identifiers, record
// properties, sort-order specifications and the database information record, which
// leaves the device byte for byte (220 bytes, little-endian, no alignment) inside database
// captures.
//
// Plain values; all functions are pure and thread-safe.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace talvo::platform {

// Object identifiers of databases and records: unique within their volume, never 0.
using Oid = uint32_t;

// A volume identifier as the store's calls take it: all bytes 0xFF until a volume is
// mounted, all bytes 0 for the device's default volume (never mounted).
struct VolumeId {
  std::array<uint32_t, 4> words{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

  static VolumeId Invalid() { return VolumeId{}; }
  static VolumeId Default() { return VolumeId{{0, 0, 0, 0}}; }
  bool is_default() const { return words == std::array<uint32_t, 4>{0, 0, 0, 0}; }
  bool operator==(const VolumeId&) const = default;
};

// Property types (the low 16 bits of a property tag).
inline constexpr uint16_t kPropInt16 = 2;
inline constexpr uint16_t kPropInt32 = 3;
inline constexpr uint16_t kPropDouble = 5;
inline constexpr uint16_t kPropBool = 11;
inline constexpr uint16_t kPropUint16 = 18;
inline constexpr uint16_t kPropUint32 = 19;
inline constexpr uint16_t kPropString = 31;
inline constexpr uint16_t kPropFileTime = 64;
inline constexpr uint16_t kPropBlob = 65;

constexpr uint32_t PropTag(uint16_t id, uint16_t type) { return (uint32_t{id} << 16) | type; }
constexpr uint16_t PropId(uint32_t tag) { return static_cast<uint16_t>(tag >> 16); }
constexpr uint16_t PropType(uint32_t tag) { return static_cast<uint16_t>(tag & 0xFFFF); }
// The size of a numeric type's value (2, 4 or 8), 0 for strings, blobs and unknown types.
size_t FixedValueSize(uint16_t type);

// One property of a record. `data` holds the value as the store keeps it: numbers
// little-endian in their type's size, strings as UTF-16LE characters without terminator,
// blobs as they are.
struct Property {
  uint32_t tag = 0;
  std::vector<uint8_t> data;

  uint16_t id() const { return PropId(tag); }
  uint16_t type() const { return PropType(tag); }
  static Property Number(uint16_t id, uint16_t type, uint64_t value);  // a numeric type
  static Property String(uint16_t id, std::u16string_view text);
  static Property Blob(uint16_t id, std::vector<uint8_t> bytes);
  // The value of a numeric property (0 for data shorter than its type), of a string.
  uint64_t number() const;
  std::u16string text() const;
  bool operator==(const Property&) const = default;
};

// Sort flags of a sort-order property.
inline constexpr uint32_t kSortDescending = 0x00000001;
inline constexpr uint32_t kSortCaseInsensitive = 0x00000002;
inline constexpr uint32_t kSortUnknownFirst = 0x00000004;

// One sort order: up to three property tags with a flag word each (32 bytes stored).
struct SortOrderSpec {
  uint16_t version = 2;
  uint16_t num_props = 0;
  uint16_t key_flags = 0;
  uint16_t reserved = 0;
  std::array<uint32_t, 3> props{};
  std::array<uint32_t, 3> flags{};
  bool operator==(const SortOrderSpec&) const = default;
};

// Validity bits of the information's flags; the database's own flags are the upper 16
// bits.
inline constexpr uint32_t kDbValidName = 0x0001;
inline constexpr uint32_t kDbValidType = 0x0002;
inline constexpr uint32_t kDbValidSortSpec = 0x0004;
inline constexpr uint32_t kDbValidModTime = 0x0008;
inline constexpr uint32_t kDbValidDbFlags = 0x0010;

inline constexpr size_t kDatabaseNameChars = 32;  // with the terminator
inline constexpr size_t kMaxSortOrders = 4;
inline constexpr size_t kDatabaseInfoSize = 220;

// The database information record.
struct DatabaseInfo {
  uint16_t version = 2;
  uint16_t num_sort_orders = 0;
  uint32_t flags = 0;
  std::u16string name;  // at most 31 characters
  uint32_t type = 0;
  uint32_t num_records = 0;
  uint32_t size = 0;
  uint64_t last_modified = 0;  // FILETIME, local time
  std::array<SortOrderSpec, kMaxSortOrders> sort_orders{};
  bool operator==(const DatabaseInfo&) const = default;
};

// The 220 bytes of `info`; a longer name is cut to 31 characters.
std::array<uint8_t, kDatabaseInfoSize> EncodeDatabaseInfo(const DatabaseInfo& info);
// Every 220 bytes decode: the name ends at its first terminator or after 32 characters.
DatabaseInfo DecodeDatabaseInfo(const uint8_t* bytes);

}  // namespace talvo::platform
