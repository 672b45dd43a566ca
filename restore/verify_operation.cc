#include "restore/verify_operation.h"

#include <atomic>
#include <memory>
#include <optional>

#include "core/trace_log.h"
#include "engine/compression_threads.h"
#include "engine/operation_driver.h"
#include "engine/verify_item.h"
#include "platform/device.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/item_loader.h"
#include "project/set_walk.h"
#include "restore/parallel_set_walk.h"
#include "restore/verify_support.h"

namespace talvo {
namespace {

bool ComparedOnHelpers(uint32_t kind) {
  const uint32_t category = KindCategory(kind);
  return category == kKindFile || category == kKindFolder;
}

}  // namespace

ErrorCode VerifyOperation::Run(OperationDriver& driver) {
  ProgressDisplay* progress = driver.progress();
  items.Clear();
  processed = 0;
  TraceLog::log(1, u"\n*** Verify ***\n%s\n", set_path);
  if (progress != nullptr) progress->SetText(u"Analyzing...");
  const FileTime start = DeviceNow(device_);

  // The device's items load while helpers begin on the set's archives (a helper compares a
  // file entry with the device file it names, which is the file its item names, as paths
  // match without regard to case only); what they find counts only for entries that stand
  // for a selected item. Once the items are there, helpers pass over the others.
  std::unique_ptr<ItemLookup> lookup;
  std::atomic<const ItemLookup*> ready{nullptr};
  const auto load = [&]() -> ErrorCode {
    const ErrorCode loaded = LoadItems(*driver.project(), &items, true, progress);
    if (loaded != err::kOk) {
      TraceLog::logError(0, u"\nLoadItems", loaded);
      return loaded;
    }
    if (progress != nullptr) progress->SetText(u"Verifying...");
    for (auto& item : items) {
      if (item->selected && !IsInaccessibleKind(item->kind)) item->status = err::kOnDeviceNotInSet;
    }
    SortForSetWalk(&items);
    // Items added for entries are not looked up: a second copy of an entry is listed as
    // what it is, not taken for a device item.
    lookup = std::make_unique<ItemLookup>(items);
    ready.store(lookup.get(), std::memory_order_release);
    return err::kOk;
  };
  const ErrorCode result = ForEachCheckedSetEntry(
      set_path,
      [&](const SetEntryVisit& visit, bool on_helper) -> std::optional<ErrorCode> {
        std::u16string path;
        const uint32_t kind = ParseEntryName(visit.name, &path);
        if (kind == 0) return err::kOk;
        const ItemWork work{device_, visit.buffer, kSetWalkBufferSize, visit.progress};
        if (!on_helper) {
          BackupItem* item = lookup->Find(path, kind);
          if (item == nullptr || !item->selected) return err::kOk;  // nothing to compare
          TakeEntryInfo(visit, item);
          return VerifyItem(*item, visit.archive, visit.name, password, work);
        }
        // Files are compared through the device's file system, which any thread may use;
        // the other families reach services that belong to the worker. A helper works on
        // an item of its own, as the list's items are the worker's.
        if (!ComparedOnHelpers(kind) || !IsContainedDevicePath(path, KindCategory(kind) == kKindFolder)) {
          return std::nullopt;
        }
        if (const ItemLookup* known = ready.load(std::memory_order_acquire)) {
          const BackupItem* item = known->Find(path, kind);
          if (item == nullptr || !item->selected) return err::kOk;
        }
        BackupItem copy;
        copy.path = std::move(path);
        copy.kind = kind;
        TakeEntryInfo(visit, &copy);
        return VerifyItem(copy, visit.archive, visit.name, password, work);
      },
      [&](const SetEntryVisit& visit, ErrorCode compared) -> ErrorCode {
        std::u16string path;
        const uint32_t kind = ParseEntryName(visit.name, &path);
        if (kind == 0) return err::kOk;
        BackupItem* item = lookup->Find(path, kind);
        if (item == nullptr) {
          BackupItem* added = AddItemForEntry(&items, visit, path, kind);
          if (added == nullptr) return err::kNotEnoughMemory;
          added->status = DeviceHasItem(device_, path, kind) ? err::kInSetNotSelected : err::kInSetNotOnDevice;
          added->date_state = added->content_state = kStateOnlyInSet;
          return err::kOk;
        }
        if (!item->selected) {
          item->status = err::kInSetButExcluded;
          return err::kOk;
        }
        TakeEntryInfo(visit, item);
        item->status = compared;
        if (!restore_side && (item->status == err::kItemDiffers || item->status == err::kItemDiffersUnimportant)) {
          item->content_state = kStateDifferent;
        }
        return IsStopCode(item->status) ? item->status : err::kOk;
      },
      progress, false, ShowWalkOn(progress), CompressionThreads(), load);
  items.RemoveIf([](const BackupItem& item) { return item.selected == 0 && item.status == err::kOk; });
  processed = static_cast<uint32_t>(items.size());
  elapsed = DeviceNow(device_) - start;
  TraceLog::logError(1, u"**EndVerify**", result);
  return result;
}

}  // namespace talvo
