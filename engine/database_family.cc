/*
 * Streams a database's capture between the object store and an archive entry. Writing and
 * comparing share one address lookup, which mounts the volume only for an item without an OID;
 * restoring works from the request's target path instead and passes an OID map that several items
 * can share. Message databases take extra steps: an existence check before the capture and a
 * renamed target on restore.
 */
#include "engine/database_family.h"

#include "archive/zip_entry_stream.h"
#include "engine/stop_only_progress.h"
#include "base/text.h"
#include "platform/device.h"
#include "platform/objstore/mounted_volume.h"
#include "platform/objstore/object_store.h"
#include "project/item_kinds.h"
#include "sysdata/capture_stream.h"
#include "sysdata/database_capture.h"
#include "sysdata/database_restore.h"
#include "sysdata/message_names.h"
#include "sysdata/oid_map.h"

namespace talvo {
namespace {

bool IsMessage(uint32_t kind) { return KindCategory(kind) == kKindMessageDatabase; }

// The volume part of a database item's path ("\cemail.vol" of "\cemail.vol\pmailMsgs.cedb").
std::u16string_view VolumeOf(std::u16string_view path) {
  const size_t cut = path.rfind(u'\\');
  // The result is a view into `path` and is valid only as long as that string; it is empty for a
  // path without a backslash or with only a leading one.
  return cut == std::u16string_view::npos ? std::u16string_view() : path.substr(0, cut);
}

bool AllZero(const std::array<uint8_t, 16>& id) {
  for (uint8_t b : id) {
    if (b != 0) return false;
  }
  return true;
}

// The database's name in its volume ("pmailMsgs" of "\cemail.vol\pmailMsgs.cedb").
std::u16string NameOf(std::u16string_view path) {
  // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the
  // name.
  std::u16string name(path.substr(path.rfind(u'\\') + 1));
  if (EndsWithNoCase(name, u".cedb")) name.resize(name.size() - 5);
  return name;
}

// Where the item's database is. An item that knows no OID (one read from a set) is found
// by its name; 0 when the volume or the database is not there.
DatabaseAddress AddressOf(platform::Device& device, const BackupItem& item) {
  DatabaseAddress where{VolumeOf(item.path), item.volume_id, item.object_id};
  // A known OID is used as it stands, without a look at the store; for message databases
  // WriteToEntry checks it first with StillThere.
  if (where.oid != 0) return where;
  platform::ObjectStore& store = device.objects();
  platform::MountedVolume volume(store);
  if (volume.Open(where.volume_path, false) != err::kOk) return where;
  std::unique_ptr<platform::OpenDatabase> db;
  if (store.Open(volume.id(), 0, NameOf(item.path), nullptr, true, &db) != err::kOk) return where;
  where.oid = db->oid();
  // The default volume is addressed by an empty id, which matches the all-zero test in StillThere;
  // for another volume the id stays as the item gave it.
  if (volume.is_default()) where.volume_id = {};
  return where;
}

// Whether the item's OID still names a database of its volume.
bool StillThere(platform::Device& device, const BackupItem& item) {
  platform::ObjectStore& store = device.objects();
  platform::MountedVolume volume(store);
  // An all-zero id selects the default volume whatever the path says; otherwise the path decides
  // which volume is opened.
  const std::u16string path = AllZero(item.volume_id) ? store.DefaultVolumePath() : std::u16string(VolumeOf(item.path));
  if (volume.Open(path, false) != err::kOk) return false;
  platform::DatabaseInfo info;
  return store.GetDatabaseInfo(volume.id(), item.object_id, &info) == err::kOk;
}

}  // namespace

ErrorCode DatabaseFamily::WriteToEntry(const BackupItem& item, ZipEntryStream* stream, const ItemWork& work,
                                       bool advance_by_bytes, uint64_t* copied) const {
  *copied = 0;
  if (KindCategory(item.kind) == kKindDatabaseOther) return err::kNotSupported;
  if (IsMessage(item.kind) && !StillThere(work.device, item)) return err::kUnsupportedType;
  EntryCaptureWriter writer(stream);
  StopOnlyProgress stop_only(work.progress);
  // With `advance_by_bytes` false the job's own progress is kept from the capture, because the
  // caller counts the item itself: ClusterWalk passes false and then counts the item's size, so
  // bytes reported here as well would count twice.
  const ErrorCode error = CaptureDatabase(work.device, &writer, AddressOf(work.device, item), advance_by_bytes,
                                          IsMessage(item.kind), advance_by_bytes ? work.progress : &stop_only);
  *copied = stream->uncompressed_count();
  return error;
}

ErrorCode DatabaseFamily::CompareWithEntry(const BackupItem& item, ZipEntryStream* entry, const ItemWork& work,
                                           bool* equal) const {
  *equal = false;
  // Unlike in WriteToEntry this is no error: the item is simply reported as not equal.
  if (KindCategory(item.kind) == kKindDatabaseOther) return err::kOk;
  EntryCaptureReader reader(entry);
  StopOnlyProgress stop_only(work.progress);
  return CompareDatabase(work.device, &reader, AddressOf(work.device, item), IsMessage(item.kind), equal, &stop_only);
}

ErrorCode DatabaseFamily::RestoreFromEntry(const BackupItem& item, ZipEntryStream* entry,
                                           const ItemRestoreRequest& request, const ItemWork& work,
                                           ItemRestoreOutcome*) const {
  if (KindCategory(item.kind) == kKindDatabaseOther) return err::kOk;
  const std::u16string_view path = request.target_path;
  const size_t cut = path.rfind(u'\\');
  // Position 0 means that the only backslash is the leading one, so no volume is named.
  // "\cemail.vol\pmailMsgs.cedb" is cut at 11, which leaves "\cemail.vol" and "pmailMsgs.cedb".
  if (cut == 0 || cut == std::u16string_view::npos) return err::kUnsupportedType;
  const std::u16string_view volume = path.substr(0, cut);
  std::u16string name(path.substr(cut + 1));
  if (EndsWithNoCase(name, u".cedb")) {
    name.resize(name.size() - 5);
  } else if (IsMessage(item.kind)) {
    return err::kUnsupportedType;
  }
  OidMapList own_maps;
  // Without a list from the request the map lasts only for this call, so the new identifiers
  // recorded in it are not seen by later items.
  OidMapList* maps = request.oid_maps != nullptr ? request.oid_maps : &own_maps;
  OidMap* map = maps->FindOrAdd(volume, IsMessage(item.kind));
  if (map == nullptr) return err::kNotEnoughMemory;
  if (IsMessage(item.kind)) name = RenamedPopDatabase(name, *map);
  DatabaseRestoreRequest restore;
  restore.volume_path = volume;
  if (IsMessage(item.kind)) restore.name_override = name;
  restore.batch_progress = item.info.size != 0;
  restore.reprotect = request.reprotect;
  restore.new_format = (item.kind & kKindOldFormat) == 0;
  EntryCaptureReader reader(entry);
  return RestoreDatabase(work.device, &reader, restore, map, work.progress);
}

}  // namespace talvo
