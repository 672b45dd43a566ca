/*
 * Works on the databases of one volume, which each call opens for itself: it lists them, looks for
 * one by name, or replaces old record identifiers inside certain properties. The replacement needs
 * a map that already holds the new identifiers, so it belongs after the restore. It should run
 * once per database, because a second pass would look up values that are already new.
 */
#include "sysdata/database_references.h"

#include <algorithm>
#include <new>

#include "base/byte_order.h"
#include "platform/device.h"
#include "platform/objstore/mounted_volume.h"
#include "platform/objstore/object_store.h"
#include "sysdata/oid_reference_table.h"

namespace talvo {

using platform::Oid;
using platform::Property;

ErrorCode ListVolumeDatabases(platform::Device& device, std::u16string_view volume_path,
                              std::vector<VolumeDatabase>* list) {
  platform::ObjectStore& store = device.objects();
  platform::MountedVolume volume(store);
  if (ErrorCode e = volume.Open(volume_path, false)) return e;
  std::unique_ptr<platform::DatabaseFind> find;
  if (ErrorCode e = store.FindFirstDatabase(volume.id(), 0, &find)) return e;
  Oid oid = 0;
  while (find->Next(&oid) == err::kOk) {
    platform::DatabaseInfo info;
    if (ErrorCode e = store.GetDatabaseInfo(volume.id(), oid, &info)) return e;
    // Running out of memory becomes an error code here; the entries appended so far stay in the
    // list.
    try {
      list->emplace_back(volume.path(), info.name);
    } catch (const std::bad_alloc&) {
      return err::kNotEnoughMemory;
    }
  }
  return err::kOk;
}

bool DatabaseExists(platform::Device& device, std::u16string_view volume_path, std::u16string_view name) {
  platform::ObjectStore& store = device.objects();
  platform::MountedVolume volume(store);
  if (volume.Open(volume_path, false) != err::kOk) return false;
  std::unique_ptr<platform::OpenDatabase> db;
  return store.Open(volume.id(), 0, name, nullptr, true, &db) == err::kOk;
}

ErrorCode UpdateDatabaseReferences(platform::Device& device, std::u16string_view volume_path,
                                   std::u16string_view name, const OidMap& map) {
  const OidReferenceRow* row = MatchOidReferenceRow(name);
  // Decided before the volume is opened, so a database without references succeeds even when its
  // volume is missing.
  if (row == nullptr || row->properties.empty()) return err::kOk;
  platform::ObjectStore& store = device.objects();
  platform::MountedVolume volume(store);
  if (ErrorCode e = volume.Open(volume_path, false)) return e;
  std::unique_ptr<platform::OpenDatabase> db;
  if (ErrorCode e = store.Open(volume.id(), 0, name, nullptr, true, &db)) return e;
  platform::DatabaseInfo info;
  if (ErrorCode e = store.GetDatabaseInfo(volume.id(), db->oid(), &info)) return e;
  // The identifiers are collected before anything is written, so a write that moves a record in
  // the index cannot make the pass skip or repeat one.
  std::vector<Oid> records;
  for (uint32_t i = 0; i < info.num_records; ++i) {
    Oid oid = 0;
    if (ErrorCode e = db->SeekIndex(i, &oid)) return e;
    records.push_back(oid);
  }
  std::vector<Property> props;
  for (Oid oid : records) {
    if (ErrorCode e = db->SeekOid(oid)) return e;
    const ErrorCode read = db->ReadRecord(&props, nullptr);
    if (read == err::kNoMoreItems) return err::kOk;
    if (read != err::kOk) return read;
    for (Property& p : props) {
      if (std::find(row->properties.begin(), row->properties.end(), p.id()) == row->properties.end()) continue;
      bool changed = false;
      if (p.type() == platform::kPropUint32 && p.data.size() == 4) {
        // Find gives 0 for an identifier the map does not know, and the value then stays as it is.
        if (const uint32_t to = map.Find(GetLe32(p.data.data()))) {
          PutLe32(p.data.data(), to);
          changed = true;
        }
      } else if (p.type() == platform::kPropBlob) {
        // Whole elements only: in a blob of 10 bytes those at 0 and 4 are looked up, and the last
        // two bytes stay untouched.
        for (size_t at = 0; at + 4 <= p.data.size(); at += 4) {
          if (const uint32_t to = map.Find(GetLe32(&p.data[at]))) {
            PutLe32(&p.data[at], to);
            changed = true;
          }
        }
      }
      if (changed) {
        Oid written = 0;
        // Goes to the existing record by its OID and passes just the changed property, so a record
        // with two changed properties is written twice.
        if (ErrorCode e = db->WriteRecord(oid, {p}, &written)) return e;
      }
    }
  }
  return err::kOk;
}

}  // namespace talvo
