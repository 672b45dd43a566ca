/*
 * These helpers give the tests two ways to reach a database: through a device's object store,
 * where records are written, listed and looked up by name, and as a capture in memory that is
 * produced, restored or assembled byte by byte. Creating and capturing report errors as test
 * failures, while the lookups turn an error into an empty list or a zero OID, so a test can use
 * them to check that something is absent. Each store helper mounts the volume for itself, so a
 * caller passes only a path and keeps nothing open between calls.
 */
#include "sysdata/tests/database_test_support.h"

#include "archive/memory_stream.h"
#include "base/byte_order.h"
#include "platform/objstore/mounted_volume.h"
#include "platform/objstore/object_store.h"
#include "sysdata/capture_stream.h"
#include "sysdata/database_capture.h"

namespace talvo::testing {

Property Str(uint16_t id, std::u16string_view text) { return Property::String(id, text); }
Property U32(uint16_t id, uint32_t value) { return Property::Number(id, platform::kPropUint32, value); }
Property I32(uint16_t id, int32_t value) {
  // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF under the signed type.
  return Property::Number(id, platform::kPropInt32, static_cast<uint32_t>(value));
}
Property Blob(uint16_t id, std::vector<uint8_t> bytes) { return Property::Blob(id, std::move(bytes)); }

// The OIDs are packed without a count or separator: {0x1111, 0x2222} becomes 11 11 00 00 22 22 00
// 00.
std::vector<uint8_t> OidBlob(std::initializer_list<Oid> oids) {
  std::vector<uint8_t> out;
  for (Oid oid : oids) AppendLe32(&out, oid);
  return out;
}

std::vector<Oid> MakeDatabase(platform::Device& device, std::u16string_view volume_path, std::u16string_view name,
                              const std::vector<std::vector<Property>>& records, Oid* database, uint32_t type) {
  platform::ObjectStore& store = device.objects();
  platform::MountedVolume volume(store);
  EXPECT_EQ(volume.Open(volume_path, true), 0u);
  platform::DatabaseInfo info;
  info.name = std::u16string(name);
  info.type = type;
  Oid oid = 0;
  // The checks here are EXPECT because gtest's ASSERT macros return without a value and so can't
  // be used in a function that returns one.
  EXPECT_EQ(store.CreateDatabase(volume.id(), info, &oid), 0u);
  if (database != nullptr) *database = oid;
  std::unique_ptr<platform::OpenDatabase> db;
  EXPECT_EQ(store.Open(volume.id(), oid, u"", nullptr, true, &db), 0u);
  std::vector<Oid> out;
  for (const auto& props : records) {
    Oid written = 0;
    EXPECT_EQ(db->WriteRecord(0, props, &written), 0u);
    // Pushed in the order of writing, so element i of the result is the OID of records[i].
    out.push_back(written);
  }
  return out;
}

std::vector<Record> ReadDatabase(platform::Device& device, std::u16string_view volume_path, std::u16string_view name) {
  platform::ObjectStore& store = device.objects();
  platform::MountedVolume volume(store);
  std::vector<Record> out;
  if (volume.Open(volume_path, false) != 0) return out;
  std::unique_ptr<platform::OpenDatabase> db;
  if (store.Open(volume.id(), 0, name, nullptr, true, &db) != 0) return out;
  Oid first = 0;
  if (db->SeekIndex(0, &first) != 0) return out;
  // One record is reused for all the reads; push_back copies it, so the next read doesn't disturb
  // those already collected.
  Record r;
  while (db->ReadRecord(&r.props, &r.oid) == 0) out.push_back(r);
  return out;
}

Oid DatabaseOid(platform::Device& device, std::u16string_view volume_path, std::u16string_view name) {
  platform::ObjectStore& store = device.objects();
  platform::MountedVolume volume(store);
  if (volume.Open(volume_path, false) != 0) return 0;
  std::unique_ptr<platform::OpenDatabase> db;
  if (store.Open(volume.id(), 0, name, nullptr, true, &db) != 0) return 0;
  return db->oid();
}

std::string CaptureBytes(platform::Device& device, std::u16string_view volume_path, std::u16string_view name,
                         bool unprotect) {
  platform::ObjectStore& store = device.objects();
  platform::MountedVolume volume(store);
  EXPECT_EQ(volume.Open(volume_path, false), 0u);
  // The OID is looked up by name through a second mount of the same volume while this one is still
  // open.
  DatabaseAddress where{volume_path, {}, DatabaseOid(device, volume_path, name)};
  // The four words of the volume's identifier fill 16 bytes, each low byte first; word 1 lands at
  // bytes 4 to 7.
  for (size_t i = 0; i < 4; ++i) PutLe32(where.volume_id.data() + 4 * i, volume.id().words[i]);
  MemoryStream out;
  ByteStreamCaptureWriter writer(&out);
  EXPECT_EQ(CaptureDatabase(device, &writer, where, false, unprotect, nullptr), 0u);
  return std::string(out.view());
}

// The error code is returned unchecked, so a test can expect a failure as well as a success.
ErrorCode RestoreBytes(platform::Device& device, std::string_view bytes, std::u16string_view volume, OidMap* map,
                       bool reprotect, bool new_format, std::u16string_view name_override) {
  MemoryStream in(bytes);
  ByteStreamCaptureReader reader(&in);
  DatabaseRestoreRequest request;
  request.volume_path = volume;
  request.name_override = name_override;
  request.reprotect = reprotect;
  request.new_format = new_format;
  return RestoreDatabase(device, &reader, request, map, nullptr);
}

DatabaseCaptureBuilder& DatabaseCaptureBuilder::Header(std::u16string_view name, uint32_t records, bool old_format,
                                                       uint32_t version) {
  if (!old_format) Le32(version);
  Le32(0x0100AA00);
  platform::DatabaseInfo info;
  info.name = std::u16string(name);
  // The count is only what the header claims; nothing ties it to the number of RecordHead calls
  // that follow.
  info.num_records = records;
  const auto bytes = platform::EncodeDatabaseInfo(info);
  bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return *this;
}

DatabaseCaptureBuilder& DatabaseCaptureBuilder::RecordHead(uint32_t oid, uint16_t count, uint32_t variable_bytes) {
  return Le32(oid).Le16(count).Le32(variable_bytes);
}

DatabaseCaptureBuilder& DatabaseCaptureBuilder::Le32(uint32_t v) {
  // Low byte first: 0x12345678 is appended as 78 56 34 12.
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>(v >> (8 * i)));
  return *this;
}

DatabaseCaptureBuilder& DatabaseCaptureBuilder::Le16(uint16_t v) {
  bytes_.push_back(static_cast<char>(v));
  bytes_.push_back(static_cast<char>(v >> 8));
  return *this;
}

DatabaseCaptureBuilder& DatabaseCaptureBuilder::Bytes(std::string_view bytes) {
  bytes_.append(bytes);
  return *this;
}

DatabaseCaptureBuilder& DatabaseCaptureBuilder::Utf16(std::u16string_view text) {
  // Only the code units are written, with no length and no terminator; a test that needs either
  // adds it itself.
  for (char16_t c : text) Le16(c);
  return *this;
}

}  // namespace talvo::testing
