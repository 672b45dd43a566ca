/*
 * Converts property values and database descriptions between structs and little-endian bytes. A
 * Property holds its value as raw bytes, with the type in its tag deciding how many a number
 * takes. EncodeDatabaseInfo and DecodeDatabaseInfo use the same fixed offsets, so a layout change
 * must be made in both.
 */
#include "platform/objstore/database_info.h"

#include "base/byte_order.h"

namespace talvo::platform {

// A result of 0 means the type has no fixed size here; Number then stores no bytes and number()
// returns 0.
size_t FixedValueSize(uint16_t type) {
  switch (type) {
    case kPropInt16:
    case kPropUint16: return 2;
    case kPropInt32:
    case kPropUint32:
    case kPropBool: return 4;
    case kPropDouble:
    case kPropFileTime: return 8;
    default: return 0;
  }
}

// Bytes beyond the type's size are dropped: 0x12345 as kPropInt16 is stored as 45 23.
Property Property::Number(uint16_t id, uint16_t type, uint64_t value) {
  Property p;
  p.tag = PropTag(id, type);
  const size_t size = FixedValueSize(type);
  for (size_t i = 0; i < size; ++i) p.data.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return p;
}

// No terminator is stored; the length of the data gives the length of the text.
Property Property::String(uint16_t id, std::u16string_view text) {
  Property p;
  p.tag = PropTag(id, kPropString);
  for (char16_t c : text) AppendLe16(&p.data, c);
  return p;
}

Property Property::Blob(uint16_t id, std::vector<uint8_t> bytes) {
  Property p;
  p.tag = PropTag(id, kPropBlob);
  p.data = std::move(bytes);
  return p;
}

// The bits come back without sign extension: an int16 of -1, stored as FF FF, reads as 65535, so
// the caller must cast. Data shorter than its type gives 0.
uint64_t Property::number() const {
  const size_t size = FixedValueSize(type());
  if (size == 0 || data.size() < size) return 0;
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value |= uint64_t{data[i]} << (8 * i);
  return value;
}

// An odd last byte is ignored, so 5 bytes give 2 characters.
std::u16string Property::text() const {
  std::u16string out;
  for (size_t i = 0; i + 1 < data.size(); i += 2) out.push_back(static_cast<char16_t>(GetLe16(&data[i])));
  return out;
}

std::array<uint8_t, kDatabaseInfoSize> EncodeDatabaseInfo(const DatabaseInfo& info) {
  std::array<uint8_t, kDatabaseInfoSize> out{};
  uint8_t* p = out.data();
  PutLe16(p, info.version);
  PutLe16(p + 2, info.num_sort_orders);
  PutLe32(p + 4, info.flags);
  // A longer name is cut so that its last unit stays zero; the zero-filled array supplies the
  // terminator and the padding.
  for (size_t i = 0; i < info.name.size() && i < kDatabaseNameChars - 1; ++i) {
    PutLe16(p + 8 + 2 * i, info.name[i]);
  }
  PutLe32(p + 72, info.type);
  PutLe32(p + 76, info.num_records);
  PutLe32(p + 80, info.size);
  PutLe64(p + 84, info.last_modified);
  for (size_t s = 0; s < kMaxSortOrders; ++s) {
    const SortOrderSpec& spec = info.sort_orders[s];
    // One sort order takes 32 bytes: 8 of header, three 4-byte props, then three 4-byte flags. The
    // second one therefore starts at 92 + 32 = 124.
    uint8_t* q = p + 92 + 32 * s;
    PutLe16(q, spec.version);
    PutLe16(q + 2, spec.num_props);
    PutLe16(q + 4, spec.key_flags);
    PutLe16(q + 6, spec.reserved);
    for (size_t i = 0; i < 3; ++i) {
      PutLe32(q + 8 + 4 * i, spec.props[i]);
      PutLe32(q + 20 + 4 * i, spec.flags[i]);
    }
  }
  return out;
}

// There is no length parameter: `p` must point to kDatabaseInfoSize readable bytes.
DatabaseInfo DecodeDatabaseInfo(const uint8_t* p) {
  DatabaseInfo info;
  info.version = GetLe16(p);
  info.num_sort_orders = GetLe16(p + 2);
  info.flags = GetLe32(p + 4);
  // Stops at the first zero or at the end of the field, so a name that fills the field without a
  // terminator is still read whole.
  for (size_t i = 0; i < kDatabaseNameChars; ++i) {
    const char16_t c = static_cast<char16_t>(GetLe16(p + 8 + 2 * i));
    if (c == 0) break;
    info.name.push_back(c);
  }
  info.type = GetLe32(p + 72);
  info.num_records = GetLe32(p + 76);
  info.size = GetLe32(p + 80);
  info.last_modified = GetLe64(p + 84);
  for (size_t s = 0; s < kMaxSortOrders; ++s) {
    SortOrderSpec& spec = info.sort_orders[s];
    const uint8_t* q = p + 92 + 32 * s;
    spec.version = GetLe16(q);
    spec.num_props = GetLe16(q + 2);
    spec.key_flags = GetLe16(q + 4);
    spec.reserved = GetLe16(q + 6);
    for (size_t i = 0; i < 3; ++i) {
      spec.props[i] = GetLe32(q + 8 + 4 * i);
      spec.flags[i] = GetLe32(q + 20 + 4 * i);
    }
  }
  return info;
}

}  // namespace talvo::platform
