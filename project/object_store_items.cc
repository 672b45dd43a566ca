/*
 * Collects the databases of the system volumes and of the mail store, and the message store's
 * files, as backup items. LoadDatabaseItems and LoadMessageItems go through their volumes and hand
 * each to LoadVolumeDatabases, which mounts it, lists its databases and adds an item for each. All
 * three share the caller's item list and exclusion list, and the exclusions gathered here keep the
 * later file walk away from these places. A volume that cannot be opened or searched does not end
 * the loading, whereas a database whose information cannot be read does.
 */
#include "project/object_store_items.h"

#include <algorithm>

#include "base/byte_order.h"
#include "base/text.h"
#include "core/device_folders.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "platform/objstore/mounted_volume.h"
#include "platform/objstore/object_store.h"
#include "project/database_size.h"
#include "project/item_kinds.h"
#include "project/tree_walk.h"

namespace talvo {

std::vector<std::u16string> SystemVolumePaths() {
  using platform::RegRoot;
  return {
      DefaultDatabaseVolume(),
      RegistryFolderPath(u"\\mxip_initdb.vol", RegRoot::kCurrentUser, u"Software\\Microsoft\\Windows", u"DbPath"),
      RegistryFolderPath(u"\\mxip_lang.vol", RegRoot::kCurrentUser, u"Software\\Microsoft\\Windows", u"LangDbPath"),
      RegistryFolderPath(u"\\mxip_notify.vol", RegRoot::kLocalMachine, u"System\\GWE\\Notify", u"volume"),
      u"\\mxip_system.vol",
      u"\\mxip_swmgmt.vol",
      RegistryFolderPath(u"\\ReplStorVol", RegRoot::kLocalMachine, u"\\System\\StorageManager\\Filters\\fsreplxfilt",
                         u"ReplStorePath"),
      u"\\ISFSSVolume.vol",
  };
}

std::vector<std::u16string> MessageStoreFolders() {
  std::u16string attachments = MessagingAttachmentsFolder();
  std::u16string properties = MessagingPropertiesFolder();
  // Both paths are compared, ignoring case, over the length of the shorter. With "\Mail\" and
  // "\Mail\Attachments\" the first 6 characters agree, so "\Mail\" alone is returned and its
  // prefix exclusion covers both.
  const size_t shorter = std::min(attachments.size(), properties.size());
  if (EqualsNoCase(std::u16string_view(attachments).substr(0, shorter),
                   std::u16string_view(properties).substr(0, shorter))) {
    return {attachments.size() <= properties.size() ? attachments : properties};
  }
  return {attachments, properties};
}

namespace {

// Writes the four words little-endian whatever the processor's byte order: a second word of
// 0x01020304 fills bytes 4 to 7 with 04 03 02 01.
std::array<uint8_t, 16> VolumeIdBytes(const platform::VolumeId& id) {
  std::array<uint8_t, 16> out{};
  for (size_t i = 0; i < 4; ++i) PutLe32(out.data() + 4 * i, id.words[i]);
  return out;
}

// Stands in, as 100 KB, when neither the estimate nor the store gives a size.
constexpr uint64_t kUnknownDatabaseSize = 102400;

}  // namespace

// Two kinds of failure are kept apart. What goes wrong with the volume as a whole is held in
// `failed` and ends up as an item, with kOk returned so that the caller goes on to the next
// volume. An error on a single database, or an item or exclusion that cannot be added, is returned
// at once.
ErrorCode LoadVolumeDatabases(platform::Device& device, std::u16string_view volume_path, uint32_t kind,
                              ItemList* items, ExclusionList* exclusions, bool with_sizes) {
  TraceLog::log(1, u"    LoadDB: %s\n", volume_path);
  platform::ObjectStore& store = device.objects();
  platform::MountedVolume volume(store);
  std::u16string path(volume_path);
  // Item names and the exclusion are built from this path, so it gets its leading backslash first.
  if (path.empty() || path[0] != u'\\') path.insert(path.begin(), u'\\');
  ErrorCode failed = err::kOk;
  if (path == store.DefaultVolumePath()) TraceLog::log(1, u"    ObjectStore\n");
  failed = volume.Open(path, false);
  // A volume whose folder is missing is as missing as one whose file is.
  if (failed == err::kPathNotFound) failed = err::kFileNotFound;
  if (failed != err::kOk) {
    if (failed != err::kFileNotFound) TraceLog::logError(1, u"    Mount volume", failed);
  } else {
    // Excluded before the databases are searched, so that a failing search still leaves the volume
    // file out of the file walk.
    if (ErrorCode e = exclusions->AddExclusion(ExclusionKind::kExact, path)) {
      TraceLog::log(0, u"    NoMemory");
      return e;
    }
    (void)store.FlushVolume(&volume.id());  // each change is committed already
    std::unique_ptr<platform::DatabaseFind> find;
    failed = store.FindFirstDatabase(volume.id(), 0, &find);
    if (failed != err::kOk) {
      TraceLog::logError(1, u"    FindFirstDB failed", failed);
    } else {
      platform::Oid oid = 0;
      while (find->Next(&oid) == err::kOk) {
        platform::DatabaseInfo info;
        // Items added for earlier databases stay in the list when this fails.
        if (ErrorCode e = store.GetDatabaseInfo(volume.id(), oid, &info)) {
          TraceLog::logError(1, u"    Get info failed", e);
          return e;
        }
        // The volume serves as a folder in the name: database "Tasks" in "\a.vol" becomes
        // "\a.vol\Tasks.cedb".
        BackupItem* item = items->Add(path + u"\\" + info.name + u".cedb", kind);
        if (item == nullptr) return err::kNotEnoughMemory;
        item->volume_id = VolumeIdBytes(volume.id());
        item->object_id = oid;
        if (with_sizes) {
          uint64_t size = 0;
          // The estimate comes first, then the store's own size if it is not 0, then the fixed
          // fallback.
          item->info.size = EstimateDatabaseSize(device, volume.id(), oid, &size) == err::kOk ? size
                            : info.size != 0                                                  ? info.size
                                                                                              : kUnknownDatabaseSize;
          // The mask bit tells readers of the item that a time is present, so it is set together
          // with the time and left alone when the store has no valid one.
          if (info.flags & platform::kDbValidModTime) {
            item->info.mask |= kInfoTime;
            item->info.modified = info.last_modified;
          }
        }
      }
    }
  }
  // A missing volume and the two memory errors add no item. Other failures add one that carries
  // the volume's own path, without ".cedb", and the error as its status.
  if (failed != err::kOk && failed != err::kFileNotFound && failed != err::kNotEnoughMemory &&
      failed != err::kOutOfMemory && path.rfind(u'\\') != std::u16string::npos && items != nullptr) {
    // The failure shows in the item tree as an item of its own.
    BackupItem* item = items->Add(path, kind | kKindInaccessibleDatabase);
    if (item == nullptr) return err::kNotEnoughMemory;
    item->status = failed;
  }
  return err::kOk;
}

ErrorCode LoadDatabaseItems(ItemList* items, ExclusionList* exclusions, bool with_sizes, bool exclude_only,
                            OperationProgress* progress) {
  platform::Device* device = platform::CurrentDevice();
  if (!exclude_only && progress != nullptr) progress->SetText(u"Analyzing...Databases");
  for (const std::u16string& volume : SystemVolumePaths()) {
    // Without a device there is nothing to mount, so the call falls back to exclusions and leaves
    // `items` untouched.
    if (exclude_only || device == nullptr) {
      if (ErrorCode e = exclusions->AddExclusion(ExclusionKind::kExact, volume)) return e;
      continue;
    }
    if (ErrorCode e = LoadVolumeDatabases(*device, volume, kKindDatabase, items, exclusions, with_sizes)) return e;
  }
  return 0;
}

ErrorCode LoadMessageItems(ItemList* items, ExclusionList* exclusions, bool with_sizes, bool exclude_only,
                           OperationProgress* progress) {
  platform::Device* device = platform::CurrentDevice();
  if (progress != nullptr) progress->SetText(u"Analyzing...Messages");
  if (exclude_only || device == nullptr) {
    if (ErrorCode e = exclusions->AddExclusion(ExclusionKind::kExact, kMailStoreVolume)) return e;
  } else {
    uint32_t attributes = 0;
    // A device without a mail store volume is no error; its databases are skipped and the folders
    // below are still handled.
    if (device->files().GetAttributes(kMailStoreVolume, &attributes) == err::kOk) {
      if (ErrorCode e = LoadVolumeDatabases(*device, kMailStoreVolume, kKindMessageDatabase, items, exclusions,
                                            with_sizes)) {
        return e;
      }
    }
  }
  for (const std::u16string& folder : MessageStoreFolders()) {
    if (!exclude_only && device != nullptr) {
      // Attributes are asked for the name without its trailing backslashes; the size test keeps a
      // bare "\" from becoming empty.
      std::u16string_view bare = folder;
      while (bare.size() > 1 && bare.back() == u'\\') bare.remove_suffix(1);
      uint32_t attributes = 0;
      if (device->files().GetAttributes(bare, &attributes) == err::kOk && (attributes & platform::kAttrDirectory)) {
        // The walk comes before the folder's own exclusion is added. LoadTree is given the same
        // list, which in the other order would already name the folder it is to walk.
        if (ErrorCode e = LoadTree(folder, kMessageKinds, true, items, *exclusions, true, progress)) return e;
      }
    }
    // Added also when the folder is missing or was not loaded. The prefix kind takes in everything
    // below the folder, where the volume file needs an exact match.
    if (ErrorCode e = exclusions->AddExclusion(ExclusionKind::kPrefix, folder)) return e;
  }
  return 0;
}

}  // namespace talvo
