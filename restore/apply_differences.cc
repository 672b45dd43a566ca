/*
 * Brings the items that differ between the device and a backup set into line, in either direction,
 * and then compares them again. The starter takes over the item list of the driver's last finished
 * operation and hands it to a new worker. The run narrows that list to the picked items, passes
 * them to a nested restore or backup, and copies the outcome of each back. The second comparison
 * comes last because it overwrites those outcomes, and it needs the set path and archive numbers
 * an update may have changed.
 */
#include "restore/apply_differences.h"

#include <memory>
#include <vector>

#include "archive/zip_archive.h"
#include "core/error_text.h"
#include "core/prompter.h"
#include "core/trace_log.h"
#include "engine/backup_operation.h"
#include "engine/item_refresh.h"
#include "engine/operation_driver.h"
#include "engine/verify_item.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/project.h"
#include "project/set_archives.h"
#include "restore/differences_operation.h"
#include "restore/restore_operation.h"
#include "restore/restore_start.h"
#include "restore/set_items.h"
#include "restore/verify_operation.h"
#include "restore/verify_support.h"

namespace talvo {
namespace {

// One buffer of this size serves every item of the second comparison in turn.
constexpr size_t kVerifyBuffer = 128 * 1024;
// Each registry root counts as this many steps of the second comparison's progress.
constexpr uint32_t kRegistryRootSteps = 9;

OperationKind KindOf(DifferencesSource source, ApplyDirection direction) {
  if (source == DifferencesSource::kVerify) {
    return direction == ApplyDirection::kToSet ? OperationKind::kBackupDifferences
                                               : OperationKind::kRestoreDifferences;
  }
  return direction == ApplyDirection::kToSet ? OperationKind::kDiffBackup : OperationKind::kDiffRestore;
}

}  // namespace

// After a verify the item's status alone decides and its selection is ignored; after a differences
// check the selection and the content state decide. For example, a selected item with
// kStateOnlyInSet is picked for a restore but not for a backup, since the device has nothing to
// store.
bool PicksItem(const BackupItem& item, DifferencesSource source, ApplyDirection direction) {
  if (IsInaccessibleKind(item.kind)) return false;
  const bool to_set = direction == ApplyDirection::kToSet;
  if (source == DifferencesSource::kVerify) {
    return item.status == err::kItemDiffers || item.status == err::kItemDiffersUnimportant ||
           (to_set && item.status == err::kOnDeviceNotInSet);
  }
  if (item.selected == 0) return false;
  return to_set ? item.content_state != kStateOnlyInSet : item.content_state != kStateOnlyOnDevice;
}

ApplyDifferencesOperation::ApplyDifferencesOperation(platform::Device& device, DifferencesSource source,
                                                     ApplyDirection direction)
    : Operation(KindOf(source, direction)), device_(device), source_(source), direction_(direction) {}

// Rebuilds `processed` from scratch. Its raw pointers lead into `items`, so that list must not
// lose items while they are in use. Each item's old selection is read before it is overwritten,
// and from then on `selected` means "picked", which Restore relies on.
void ApplyDifferencesOperation::Pick() {
  processed.clear();
  for (auto& item : items) {
    const bool picked = PicksItem(*item, source_, direction_);
    item->selected = picked ? 1 : 0;
    if (picked) processed.push_back(item.get());
  }
}

ErrorCode ApplyDifferencesOperation::Run(OperationDriver& driver) {
  const bool to_set = direction_ == ApplyDirection::kToSet;
  if (source_ == DifferencesSource::kVerify) {
    TraceLog::log(0, u"\n*** %s ***\n%s\n", to_set ? u"BackupDifs" : u"RestoreDifs", set_path);
  } else {
    TraceLog::log(0, to_set ? u"\n*** DiffBackup ***\n" : u"\n*** DiffRestore ***\n");
  }
  // Starts as the current path, so the second comparison has a set to open even when the backup
  // reports no new one.
  result_set = set_path;
  reset_needed = false;
  applied = err::kOk;
  // The check's selection is read, then replaced by what is picked.
  Pick();
  if (processed.empty()) {
    TraceLog::log(0, u"Nothing to do\n");
    return err::kAborted;
  }
  TraceLog::log(2, u"Different files:\n");
  for (const BackupItem* item : processed) TraceLog::log(2, u"%s\n", item->path);
  TraceLog::log(2, u"\n--------------------------------\n");

  applied = to_set ? Backup(driver) : Restore(driver);
  // A cancel at this point ends the run without the second comparison; any other error still goes
  // through it, so that the items show where they stand.
  if (applied == err::kCancelledBeforeStart) {
    TraceLog::logError(0, to_set ? u"**EndBackup**" : u"**EndRestore**", applied);
    return applied;
  }
  // Must come before VerifyAgain, which replaces the status codes read here. Items that were not
  // done or were stopped by a cancel do not count as errors.
  if (source_ == DifferencesSource::kDifferencesCheck && driver.owner() != nullptr) {
    const BackupItem* last_failed = nullptr;
    for (const BackupItem* item : processed) {
      if (item->status != err::kItemDone && item->status != err::kAborted &&
          item->status != err::kOperationAbortedByCall) {
        last_failed = item;
      }
    }
    if (last_failed != nullptr) ShowError(driver.owner(), kApplyErrorsPrefix, u"", last_failed->status);
  }
  const ErrorCode verified = VerifyAgain(driver);
  for (const BackupItem* item : processed) {
    if (KindCategory(item->kind) & kCategoryMessages) reset_needed = true;
  }
  // An error of the restore or backup outranks the second comparison's result, which is reported
  // only when the first step succeeded.
  const ErrorCode result = applied != err::kOk ? applied : verified;
  TraceLog::logError(0, to_set ? u"**EndBackup**" : u"**EndRestore**", result);
  return result;
}

ErrorCode ApplyDifferencesOperation::Restore(OperationDriver& driver) {
  // The restore works on the set's own items: those that stand for the picked ones.
  RestoreOperation restore(device_, false);
  ErrorCode error = LoadSetItems(set_path, &restore.candidates, nullptr, driver.progress());
  if (error != err::kOk) return error;
  // Items are matched by path and stored kind together, since the two lists are separate objects.
  // The lookup covers all of `items`, so the `selected` flag left by Pick is what tells picked
  // items from the rest.
  ItemLookup picked_lookup(items);
  for (auto& candidate : restore.candidates) {
    BackupItem* picked = picked_lookup.Find(candidate->path, StoredKind(candidate->kind));
    candidate->selected = picked != nullptr && picked->selected != 0 ? 1 : 0;
  }
  restore.candidates.RemoveIf([](const BackupItem& item) { return item.selected == 0; });
  restore.set_path = set_path;
  restore.password = password;
  restore.stop_apps = stop_apps;
  restore.exact_copy = false;
  for (const auto& candidate : restore.candidates) {
    if (KindCategory(candidate->kind) & kCategoryMessages) restore.messaging_included = true;
  }
  if (driver.project() != nullptr) restore.protected_folders.push_back(driver.project()->folder);
  (void)restore.Run(driver);  // its result is kept below
  reset_needed = restore.reset_needed;
  // What the restore did with each picked item.
  ItemLookup restored_lookup(restore.candidates);
  // A picked item without a counterpart among the restored ones gets kAborted, meaning not done,
  // instead of keeping the code of the earlier comparison.
  for (BackupItem* item : processed) {
    const BackupItem* done = restored_lookup.Find(item->path, StoredKind(item->kind));
    item->status = done != nullptr ? done->status : err::kAborted;
  }
  return restore.result;
}

ErrorCode ApplyDifferencesOperation::Backup(OperationDriver& driver) {
  BackupOperation backup(OperationKind::kBackup);
  backup.update = true;
  backup.set_path = set_path;
  backup.stored_copies = StoredCopies::kRemoveMatched;
  backup.store_given_items = true;
  backup.options = options;
  if (driver.project() != nullptr) backup.password = driver.project()->password();
  for (BackupItem* item : processed) {
    // The item's information may date from the earlier check, so it is read anew before storing. A
    // failure on one item gives up the whole backup before it has begun to run.
    if (const ErrorCode error = RefreshItemInfo(item, false, driver.progress())) {
      TraceLog::log(0, u"%s -> ERR 0x%x\n", item->path, error);
      return error;
    }
    // The backup owns its list, so it gets copies; the originals stay in `items` and the pointers
    // in `processed` remain valid.
    auto copy = std::make_unique<BackupItem>(*item);
    copy->selected = 1;
    copy->status = err::kAborted;
    if (const ErrorCode error = backup.items.Add(std::move(copy))) return error;
  }
  const ErrorCode result = backup.Run(driver);
  if (!backup.set_path.empty()) result_set = backup.set_path;
  // The backup keeps the order of its items; reports of damaged archives follow them.
  for (size_t i = 0; i < processed.size() && i < backup.items.size(); ++i) {
    // Results are paired by position: processed[2] takes its values from backup.items[2]. The
    // archive number and the own-archive flag must be carried over, because VerifyAgain finds the
    // stored copy through them.
    BackupItem& stored = backup.items[i];
    processed[i]->status = stored.status;
    processed[i]->archive_id = stored.archive_id;
    processed[i]->own_archive = stored.own_archive;
    processed[i]->info = stored.info;
  }
  return result;
}

ErrorCode ApplyDifferencesOperation::VerifyAgain(OperationDriver& driver) {
  ProgressDisplay* progress = driver.progress();
  if (progress != nullptr) progress->SetText(u"Verifying...");
  // Every item counts one step and a registry item nine more. Three items with one registry root
  // among them make 3 + 9 = 12 steps, which the loop below advances as 1 + 1 + 10.
  uint64_t steps = processed.size();
  for (const BackupItem* item : processed) {
    if (KindCategory(item->kind) & kCategoryRegistry) steps += kRegistryRootSteps;
  }
  // A phase of its own, so that the bar and the counts reach the end (without it every
  // step was dropped as excess); the items were told as done by the restore or backup.
  if (progress != nullptr) {
    progress->BeginOperation(steps, processed.size());
    progress->BeginPhase(steps);
  }
  std::vector<uint8_t> buffer(kVerifyBuffer);
  for (BackupItem* item : processed) {
    // A provisional state, which stands if the archive cannot be opened or a stop is requested
    // before the comparison.
    item->date_state = item->content_state = kStateOnlyOnDevice;
    if (const ErrorCode stop = StopCodeOf(progress)) return stop;
    std::unique_ptr<ZipArchive> archive;
    if (CreateZip(ArchivePath(*item, result_set), false, &archive) != err::kOk) continue;  // keeps its code
    const std::u16string name = EntryNameForItem(StoredKind(item->kind), item->path);
    const ItemWork work{device_, buffer.data(), buffer.size(), progress};
    item->status = VerifyItem(*item, archive.get(), name, password, work);
    archive->Close();
    const bool equal = item->status == err::kItemDone;
    item->date_state = item->content_state = equal ? kStateEqual : kStateDifferent;
    if (progress != nullptr) {
      progress->Advance(1 + ((KindCategory(item->kind) & kCategoryRegistry) ? kRegistryRootSteps : 0));
      progress->ItemCounted();
    }
    // Checked after the item has been counted, so a stop during a comparison leaves the remaining
    // items with the codes the restore or backup gave them.
    if (IsStopCode(item->status)) return item->status;
  }
  return err::kOk;
}

ErrorCode StartApplyDifferences(OperationDriver* driver, platform::Device& device, ApplyDirection direction,
                                Prompter* owner) {
  // Comes first because the code below reads the last operation's fields and moves its items away,
  // which must not happen under a running worker.
  if (driver->running()) return err::kBusy;
  DifferencesSource source = DifferencesSource::kDifferencesCheck;
  std::u16string* set_path = nullptr;
  std::u16string* password = nullptr;
  ItemList* items = nullptr;
  // The three pointers lead into the driver's last operation, whichever type it is, so they are
  // used up before the new operation is handed to the driver.
  if (VerifyOperation* verify = driver->operation_as<VerifyOperation>()) {
    source = DifferencesSource::kVerify;
    set_path = &verify->set_path, password = &verify->password, items = &verify->items;
  } else if (DifferencesOperation* diff = driver->operation_as<DifferencesOperation>()) {
    set_path = &diff->set_path, password = &diff->password, items = &diff->items;
  } else if (RecompareOperation* recompare = driver->operation_as<RecompareOperation>()) {
    set_path = &recompare->set_path, password = &recompare->password, items = &recompare->items;
  } else if (ApplyDifferencesOperation* before = driver->operation_as<ApplyDifferencesOperation>();
             before != nullptr && before->source() == DifferencesSource::kDifferencesCheck) {
    // Once more on the same list, in the set as the last run left it.
    if (!before->result_set.empty()) before->set_path = before->result_set;
    set_path = &before->set_path, password = &before->password, items = &before->items;
  } else {
    // Also reached when the last operation applied the results of a verify; only runs on a
    // differences check can be repeated.
    return err::kInvalidParameter;
  }
  bool stop_apps = false;
  // Asked before the items move on, so that a cancel leaves them with the last operation.
  if (direction == ApplyDirection::kToDevice && owner != nullptr) {
    const int answer = owner->ShowMessage(kPartialRestoreQuestion, u"Restore", kMbYesNoCancel | kMbIconQuestion);
    if (answer == kIdCancel) return err::kCancelledBeforeStart;
    // "No" still starts the restore, just without stopping applications; only "Cancel" gives it
    // up.
    stop_apps = answer == kIdYes;
  }
  auto apply = std::make_unique<ApplyDifferencesOperation>(device, source, direction);
  apply->set_path = *set_path;
  apply->password = *password;
  apply->items = std::move(*items);
  apply->stop_apps = stop_apps;
  // Set before the worker starts, since Run asks the driver for the owner when it has an error to
  // show.
  driver->set_owner(owner);
  return driver->StartWorker(std::move(apply));
}

}  // namespace talvo
