#pragma once
// Shared helpers of the database tests: databases made and read back record by record,
// captures into memory and restores from bytes, captures built by hand.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device.h"
#include "platform/objstore/database_info.h"
#include "sysdata/database_restore.h"
#include "sysdata/oid_map.h"

namespace talvo::testing {

using platform::Oid;
using platform::Property;

struct Record {
  Oid oid = 0;
  std::vector<Property> props;
};

Property Str(uint16_t id, std::u16string_view text);
Property U32(uint16_t id, uint32_t value);
Property I32(uint16_t id, int32_t value);
Property Blob(uint16_t id, std::vector<uint8_t> bytes);
std::vector<uint8_t> OidBlob(std::initializer_list<Oid> oids);

// Creates the database (failing the test on error) with the records; their new OIDs.
std::vector<Oid> MakeDatabase(platform::Device& device, std::u16string_view volume, std::u16string_view name,
                              const std::vector<std::vector<Property>>& records, Oid* database = nullptr,
                              uint32_t type = 0);
// The records in the order of writing; empty when the database cannot be opened.
std::vector<Record> ReadDatabase(platform::Device& device, std::u16string_view volume, std::u16string_view name);
Oid DatabaseOid(platform::Device& device, std::u16string_view volume, std::u16string_view name);

// The capture of a database, as a message database when `unprotect`.
std::string CaptureBytes(platform::Device& device, std::u16string_view volume, std::u16string_view name,
                         bool unprotect);
ErrorCode RestoreBytes(platform::Device& device, std::string_view bytes, std::u16string_view volume, OidMap* map,
                       bool reprotect = true, bool new_format = true, std::u16string_view name_override = {});

// Database capture bytes piece by piece; lengths and counts are the test's, so that
// damaged captures can be made too.
class DatabaseCaptureBuilder {
 public:
  // Version (unless `old_format`), OID and an information record with `records`.
  DatabaseCaptureBuilder& Header(std::u16string_view name, uint32_t records, bool old_format = false,
                                 uint32_t version = 2);
  DatabaseCaptureBuilder& RecordHead(uint32_t oid, uint16_t count, uint32_t variable_bytes);
  DatabaseCaptureBuilder& Le32(uint32_t v);
  DatabaseCaptureBuilder& Le16(uint16_t v);
  DatabaseCaptureBuilder& Bytes(std::string_view bytes);
  DatabaseCaptureBuilder& Utf16(std::u16string_view text);
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace talvo::testing
