/*
 * Chooses by kind category how an item's recorded information is renewed: file-system kinds are
 * looked up on the current device, while registry roots and the remaining kinds get a fixed figure
 * without asking it. Each branch sets the mask together with the fields it fills, so the mask
 * tells which of them are current.
 */
#include "engine/item_refresh.h"

#include "platform/device.h"
#include "project/item_kinds.h"
#include "project/registry_items.h"

namespace talvo {
namespace {

// The size is valid, besides the attribute and time bits.
constexpr uint32_t kInfoSize = 0x4;

}  // namespace

ErrorCode RefreshItemInfo(BackupItem* item, bool size_only, OperationProgress* progress) {
  (void)progress;  // nothing here is long enough to be cancelled
  switch (KindCategory(item->kind)) {
    case kKindFolder:
    case kKindFile:
    case kKindPim:
    case kKindMessageFolder:
    case kKindMessageFile: {
      std::u16string_view path = item->path;
      // The lookup gets folder paths without their closing backslash: "\Docs\" is asked for as
      // "\Docs". The length test keeps a lone "\" from becoming empty.
      if (path.size() > 1 && path.back() == u'\\') path.remove_suffix(1);
      platform::FindData data;
      const ErrorCode error = platform::CurrentDevice()->files().GetInfo(path, &data);
      if (error != err::kOk) return error;
      item->info.size = (data.attributes & platform::kAttrDirectory) ? 0 : data.size;
      if (size_only) {
        // The old attributes and time stay in the item, but their mask bits are dropped.
        item->info.mask = kInfoSize;
      } else {
        item->info.mask = kInfoAttributes | kInfoTime | kInfoSize;
        item->info.attributes = data.attributes;
        item->info.modified = data.last_write_time;
      }
      return err::kOk;
    }
    case kKindRegClassesRoot:
    case kKindRegCurrentUser:
    case kKindRegLocalMachine:
    case kKindRegUsers: {
      const RegistryRootInfo* root = RegistryRootForKind(item->kind);
      item->info.mask = kInfoSize;
      item->info.size = root != nullptr ? root->nominal_size : 0;
      return err::kOk;
    }
    default:
      // Databases: their information cannot be read yet.
      item->info.mask = kInfoSize;
      item->info.size = kUnreadableDatabaseSize;
      return err::kOk;
  }
}

}  // namespace talvo
