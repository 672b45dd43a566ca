/*
 * Walks a backup set entry by entry and records on the project's items how the stored copies stand
 * against the device. DifferencesOperation::Run loads the device's items, finds the item for each
 * entry by path and kind, and judges it by content or by date. RecompareOperation::Run then takes
 * over those items and reads the contents that the first pass judged by date alone. Items that no
 * entry matches keep the states they had after loading.
 */
#include "restore/differences_operation.h"

#include "core/prompter.h"
#include "core/trace_log.h"
#include "engine/change_analysis.h"
#include "engine/operation_driver.h"
#include "engine/verify_item.h"
#include "platform/device.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/item_loader.h"
#include "project/set_walk.h"
#include "restore/verify_support.h"

namespace talvo {

bool ComparedByDate(uint32_t kind) { return !ComparedByContent(kind, false); }

uint32_t DateState(FileTime device_time, uint64_t device_size, FileTime stored_time, uint64_t stored_size) {
  const uint64_t stored_seconds = stored_time / kFileTimeTicksPerSecond;
  // Only the device's time is rounded. A file changed at second 101 and stored as 100 gives 100 on
  // both sides and goes on to the size test; without the mask it would count as newer on the
  // device.
  const uint64_t device_seconds = (device_time / kFileTimeTicksPerSecond) & ~uint64_t{1};
  if (device_seconds < stored_seconds) return kStateOlderOnDevice;
  if (device_seconds > stored_seconds) return kStateNewerOnDevice;
  return device_size == stored_size ? kStateEqual : kStateDifferent;
}

ErrorCode DifferencesOperation::Run(OperationDriver& driver) {
  ProgressDisplay* progress = driver.progress();
  items.Clear();
  processed = 0;
  TraceLog::log(1, u"\n*** Diff ***\n%s\n", set_path);
  if (progress != nullptr) progress->SetText(u"Analyzing...");
  const FileTime start = DeviceNow(device_);

  ErrorCode result = LoadItems(*driver.project(), &items, true, progress);
  if (result != err::kOk) {
    TraceLog::logError(0, u"\nLoadItems", result);
  } else {
    if (progress != nullptr) progress->SetText(u"Comparing...");
    SortForSetWalk(&items);
    const ItemLookup lookup(items);
    result = ForEachSetEntry(
        set_path,
        [&](const SetEntryVisit& visit) -> ErrorCode {
          std::u16string path;
          const uint32_t kind = ParseEntryName(visit.name, &path);
          if (kind == 0) return err::kOk;
          BackupItem* item = lookup.Find(path, kind);
          if (item == nullptr) {
            BackupItem* added = AddItemForEntry(&items, visit, path, kind);
            if (added == nullptr) return err::kNotEnoughMemory;
            // State 16 is in the restore mask (16 & 30 = 16) but not in the backup mask (16 & 15 =
            // 0), so a backup of the differences leaves these items alone.
            added->date_state = added->content_state = kStateOnlyInSet;
            return err::kOk;
          }
          if (!ComparedByDate(item->kind)) {
            const ItemWork work{device_, visit.buffer, kSetWalkBufferSize, progress};
            const ErrorCode compared = VerifyItem(*item, visit.archive, visit.name, password, work);
            TakeEntryInfo(visit, item);
            // A stop leaves before the states are set, so a half-compared item is not reported as
            // different.
            if (IsStopCode(compared)) return compared;
            // An error also counts as different, so an item that could not be compared is still
            // selected by either side.
            item->date_state = item->content_state = compared == err::kItemDone ? kStateEqual : kStateDifferent;
            // Why an item could not be compared stays visible in the report.
            if (compared != err::kItemDone && compared != err::kItemDiffers) item->status = compared;
            return err::kOk;
          }
          // The item's own time and size must be read before TakeEntryInfo is given the item to
          // bring the entry's information into it.
          item->date_state = DateState(item->info.modified, item->info.size, visit.info.modified, visit.info.size);
          item->content_state = kStateDifferent;
          TakeEntryInfo(visit, item);
          return err::kOk;
        },
        progress, false, ShowWalkOn(progress));
  }
  const uint32_t mask = restore_side ? kRestoreSideStates : kBackupSideStates;
  // This also runs after a failed or stopped walk, on whatever the list holds by then. On the
  // restore side an older device copy is selected (8 & 30 = 8), while an equal item (32 & 30 = 0)
  // and one only on the device (1 & 30 = 0) are not.
  for (auto& item : items) item->selected = (item->date_state & mask) != 0 && !IsInaccessibleKind(item->kind);
  processed = static_cast<uint32_t>(items.size());
  elapsed = DeviceNow(device_) - start;
  TraceLog::logError(1, u"**EndDiff**", result);
  return result;
}

ErrorCode RecompareOperation::Run(OperationDriver& driver) {
  ProgressDisplay* progress = driver.progress();
  TraceLog::log(1, u"\n*** RecompareContent ***\n");
  // The list is not cleared here, since its items and their states are the input.
  SortForSetWalk(&items);
  if (progress != nullptr) progress->SetText(u"Comparing...");
  const ItemLookup lookup(items);
  const ErrorCode result = ForEachSetEntry(
      set_path,
      [&](const SetEntryVisit& visit) -> ErrorCode {
        std::u16string path;
        const uint32_t kind = ParseEntryName(visit.name, &path);
        if (kind == 0) return err::kOk;
        BackupItem* item = lookup.Find(path, kind);
        if (item == nullptr) {
          TraceLog::log(0, u"File not found: %s\n", visit.name);
          if (driver.owner() != nullptr) {
            driver.owner()->ShowMessage(u"File not found", u"", kMbOk | kMbIconExclamation);
          }
          return err::kAborted;
        }
        // Items compared by content already have their answer, and those only in the set have no
        // device copy to read.
        if (!ComparedByDate(item->kind) || item->content_state == kStateOnlyInSet) return err::kOk;
        // Set before the comparison, so that a stop or an error leaves the item as different, even
        // if an earlier recompare had found it equal.
        item->content_state = kStateDifferent;
        const ItemWork work{device_, visit.buffer, kSetWalkBufferSize, progress};
        const ErrorCode compared = VerifyItem(*item, visit.archive, visit.name, password, work);
        if (compared == err::kItemDone) item->content_state = kStateEqual;
        if (compared != err::kItemDone && compared != err::kItemDiffers && !IsStopCode(compared)) {
          item->status = compared;
        }
        return IsStopCode(compared) ? compared : err::kOk;
      },
      progress, false, ShowWalkOn(progress));
  TraceLog::logError(1, u"**EndCmp**", result);
  return result;
}

}  // namespace talvo
