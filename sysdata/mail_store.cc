/*
 * Empties the mail store ahead of a message restore and ties a restore's databases together
 * afterwards. Clearing deletes the store's databases first and then the files of two messaging
 * folders; a single failed delete is logged and the rest goes on. Finalizing needs the OID maps to
 * be complete, because each listed database is rewritten with the map of its own volume. The
 * registry values follow, and the flushes come last so that they cover those changes.
 */
#include "sysdata/mail_store.h"

#include <vector>

#include "base/text.h"
#include "core/device_folders.h"
#include "core/trace_log.h"
#include "core/error_text.h"
#include "platform/device.h"
#include "platform/objstore/mounted_volume.h"
#include "platform/objstore/object_store.h"
#include "project/object_store_items.h"
#include "sysdata/database_references.h"
#include "sysdata/registry_roots.h"
#include "sysdata/restored_settings.h"

namespace talvo {
namespace {

// Bounds the search loop in ClearMailStore; databases found beyond this number stay in the store.
constexpr size_t kMaxMailDatabases = 50;

// Works on plain files only. The folder gets its trailing backslash first because it is joined
// directly with both the search pattern and each name.
void DeleteFilesIn(platform::Device& device, std::u16string folder) {
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  platform::FileSystem& files = device.files();
  std::unique_ptr<platform::FindHandle> find;
  platform::FindData data;
  if (files.FindFirst(folder + u"*", &find, &data) != err::kOk) return;
  // Names are gathered and the search closed before the first delete, so the enumeration never
  // runs over a folder that is changing.
  std::vector<std::u16string> names;
  // FindFirst has already filled `data` with the first entry, hence the test at the end of the
  // loop.
  do {
    if (!(data.attributes & platform::kAttrDirectory)) names.push_back(data.name);
  } while (find->Next(&data) == err::kOk);
  find.reset();
  for (const std::u16string& name : names) {
    if (ErrorCode e = files.DeleteFile(folder + name)) TraceLog::logError(1, u"ClearMailStore: delete", e);
  }
}

}  // namespace

ErrorCode ClearMailStore(platform::Device& device) {
  platform::ObjectStore& store = device.objects();
  {
    platform::MountedVolume volume(store);
    const ErrorCode mounted = volume.Open(kMailStoreVolume, false);
    if (mounted == err::kOk) {
      std::unique_ptr<platform::DatabaseFind> find;
      if (ErrorCode e = store.FindFirstDatabase(volume.id(), 0, &find)) return e;
      // The OIDs are collected and the search released before anything is deleted, for the same
      // reason as with the files.
      std::vector<platform::Oid> oids;
      platform::Oid oid = 0;
      while (oids.size() < kMaxMailDatabases && find->Next(&oid) == err::kOk) oids.push_back(oid);
      find.reset();
      for (platform::Oid db : oids) {
        if (ErrorCode e = store.DeleteDatabase(volume.id(), db)) TraceLog::logError(1, u"ClearMailStore: DeleteDB", e);
      }
    } else if (mounted != err::kFileNotFound && mounted != err::kPathNotFound) {
      return mounted;
    }
  }
  DeleteFilesIn(device, MessagingAttachmentsFolder());
  DeleteFilesIn(device, MessagingPropertiesFolder());
  return err::kOk;
}

ErrorCode FinalizeDatabaseRestore(platform::Device& device, const OidMapList& maps, OperationProgress* progress) {
  // The order of this table matters: positions 3 and 6 are read below, so it must hold at least
  // seven entries.
  const std::vector<std::u16string> system = SystemVolumePaths();
  // The replication store and the notification volume, as the volume table names them.
  const std::u16string repl_volume = system[6];
  const std::u16string notify_volume = system[3];
  std::vector<VolumeDatabase> databases;
  for (const std::u16string& volume : {std::u16string(kMailStoreVolume), repl_volume, notify_volume}) {
    const ErrorCode listed = ListVolumeDatabases(device, volume, &databases);
    if (listed != err::kOk) TraceLog::log(0, u"Cant list '%s' volume: %s", volume, ErrorText(listed));
  }
  if (!databases.empty()) {
    if (progress != nullptr) progress->SetText(u"Finalizing restore...");
    for (const VolumeDatabase& db : databases) {
      // No map means the restore entered no new identifiers for this volume, so its references
      // stay as they are.
      const OidMap* map = maps.Find(db.first);
      if (map == nullptr) continue;
      const uint32_t start = device.clock().TickCount();
      const ErrorCode updated = UpdateDatabaseReferences(device, db.first, db.second, *map);
      if (updated != err::kOk) {
        TraceLog::log(0, u" Cant update database '%s' in volume '%s': %s", db.second, db.first, ErrorText(updated));
        continue;
      }
      // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
      // gives 32 ms. The log line splits the time up, so 3723456 ms prints as 1:2:3.456.
      const uint32_t ms = device.clock().TickCount() - start;
      TraceLog::log(1, u"%s\\%s updated in %d:%d:%d.%d\n", db.first, db.second, static_cast<int>(ms / 3600000),
                    static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
      AdvanceProgress(progress, 1);
    }
    // Reached only when at least one database was listed; the result is dropped, so a failure here
    // does not change the return value.
    if (const OidMap* notify = maps.Find(notify_volume)) (void)RemapRegistryOids(device, *notify);
  }
  (void)device.objects().FlushVolume(nullptr);
  return FlushRegistryRoots();
}

}  // namespace talvo
