/*
 * Adds up the estimate by opening the database, seeking to its start and reading record after
 * record until the items run out.
 */
#include "project/database_size.h"

#include "platform/device.h"
#include "platform/objstore/object_store.h"

namespace talvo {

ErrorCode EstimateDatabaseSize(platform::Device& device, const platform::VolumeId& volume, platform::Oid oid,
                               uint64_t* size) {
  using namespace platform;
  ObjectStore& store = device.objects();
  DatabaseInfo info;
  if (ErrorCode e = store.GetDatabaseInfo(volume, oid, &info)) return e;
  std::unique_ptr<OpenDatabase> db;
  const SortOrderSpec* sort = info.num_sort_orders > 0 ? &info.sort_orders[0] : nullptr;
  if (ErrorCode e = store.Open(volume, oid, u"", sort, true, &db)) return e;
  uint64_t total = 228;
  Oid first = 0;
  if (db->SeekIndex(0, &first) == err::kOk) {
    std::vector<Property> props;
    ErrorCode e;
    while ((e = db->ReadRecord(&props, nullptr)) == err::kOk) {
      total += 10;
      // A record with a 4-byte value and a 10-byte blob adds 10 + 12 + 22, so on its own it gives
      // 272.
      for (const Property& p : props) {
        total += 8 + p.data.size();
        if (p.type() == kPropBlob) total += 4;
      }
    }
    // Running out of items is the normal end; another error returns before *size is written.
    if (e != err::kNoMoreItems) return e;
  }
  *size = total;
  return err::kOk;
}

}  // namespace talvo
