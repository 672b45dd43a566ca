/*
 * Writes the selected items of a backup set back onto the device and records each outcome on its
 * item. Run builds restore_list and turns what happened into one result; RunRestore does the
 * preparation that may still end the run, then calls RestoreItems, which walks the sorted list and
 * finishes the databases. A stop travels through aborted and abort_code_, not through return
 * values, so each stage checks for it. The hive-key and skip flags are settled before the first
 * item is written, because the item loop and its helpers depend on them.
 */
#include "restore/restore_operation.h"

#include <algorithm>
#include <new>
#include <vector>

#include "archive/secret_wipe.h"
#include "archive/zip_archive.h"
#include "base/text.h"
#include "core/device_folders.h"
#include "core/device_paths.h"
#include "core/prompter.h"
#include "core/trace_log.h"
#include "engine/compression_threads.h"
#include "engine/operation_driver.h"
#include "engine/progress_display.h"
#include "platform/device.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/project.h"
#include "project/set_archives.h"
#include "restore/cluster_restorers.h"
#include "restore/exact_copy.h"
#include "restore/item_progress.h"
#include "restore/restore_item.h"
#include "restore/restore_order.h"
#include "sysdata/stale_entry_set.h"

namespace talvo {
namespace {

constexpr size_t kRestoreBufferSize = 65536;

// Both codes mean the run was stopped. Any other error belongs to one item or step and lets the
// run go on.
bool IsCancel(ErrorCode e) { return e == err::kAborted || e == err::kOperationAbortedByCall; }
bool IsMessageKind(uint32_t kind) { return (KindCategory(kind) & kCategoryMessages) != 0; }

void SetText(ProgressDisplay* progress, int index, std::u16string_view text) {
  if (progress != nullptr) progress->SetText(index, text);
}

// The registry hive key files, "system.mky" and "default.mky" in the Windows folder.
bool IsHiveKeyFile(const BackupItem& item) {
  // The rest after the folder must equal a bare file name, so the same name in a subfolder does
  // not match.
  const std::u16string windows = WindowsFolder();
  if (!StartsWithNoCase(item.path, windows)) return false;
  const std::u16string_view name = std::u16string_view(item.path).substr(windows.size());
  return EqualsNoCase(name, u"system.mky") || EqualsNoCase(name, u"default.mky");
}

// The exact copy keeps what the set holds: its folders, its message folders and files,
// and its files of internal storage.
void MarkItemKept(StaleEntrySet* stale, const BackupItem& item) {
  // Files on a storage card are passed over here. Folders are marked with a trailing backslash,
  // files without one.
  const uint32_t category = KindCategory(item.kind);
  if (category == kKindFolder || category == kKindMessageFolder) {
    std::u16string folder = item.path;
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    stale->MarkKept(folder);
  } else if (category == kKindMessageFile || (category == kKindFile && !(item.kind & kKindOnCard))) {
    stale->MarkKept(item.path);
  }
}

}  // namespace

RestoreOperation::RestoreOperation(platform::Device& device, bool full_restore)
    : Operation(full_restore ? OperationKind::kRestoreFull : OperationKind::kRestorePartial), device_(device) {}

RestoreOperation::~RestoreOperation() { WipeSecret(&password); }

// Items still at the cancel codes are left out, and so are skipped messages, which carry kOk. With
// 2 set problems and 10 items, of which 3 failed and 4 were never reached, the count is 5.
size_t RestoreOperation::FailedCount() const {
  size_t failed = problems.size();
  for (const BackupItem* item : restore_list) {
    if (item->status != err::kItemDone && item->status != err::kOk && !IsCancel(item->status)) ++failed;
  }
  return failed;
}

ErrorCode RestoreOperation::Run(OperationDriver& driver) {
  ProgressDisplay* progress = driver.progress();
  // Must come before any stage runs: the services are called below without a null check.
  services = WithDefaults(services);
  if (!set_path.empty() && set_path.back() != u'\\') set_path += u'\\';
  TraceLog::log(0, u"\n*** Restore ***\n%s\n", set_path);
  const uint32_t start_tick = device_.clock().TickCount();
  SetText(progress, kProgressPhaseText, u"Analyzing...");
  if (driver.project() != nullptr) SetText(progress, kProgressProjectName, driver.project()->name());

  // The results of an earlier run are cleared first, so that Run starts from the candidates alone.
  restore_list.clear();
  restored = 0;
  aborted = false;
  abort_code_ = err::kOk;
  // Stopping applications already calls for a reset; items can only add to this, as nothing in the
  // run sets it back to false.
  reset_needed = stop_apps;
  // Worked out from the selection, not from the operation's kind: one unselected candidate makes
  // it false.
  full = true;
  for (auto& item : candidates) {
    if (item->selected != 0) {
      restore_list.push_back(item.get());
    } else {
      full = false;
    }
  }

  if (restore_list.empty()) {
    result = err::kAborted;
  } else if (!RunRestore(progress, driver.owner())) {
    // RunRestore returns false only when the old-format question was declined, at which point
    // nothing on the device has been changed.
    result = err::kCancelledBeforeStart;
  } else if (aborted) {
    result = abort_code_;
  } else if (reset_needed && full && restored < restore_list.size()) {
    // Failed items change the overall result only for a complete selection that needs a reset.
    // Otherwise the result is kOk and the failures are found in the item statuses and FailedCount.
    result = err::kRestoreWithErrors;
  } else {
    result = err::kOk;
  }
  // Ticks are milliseconds: 1500 of them give 15000000 units, or 1.5 seconds. The unsigned 32-bit
  // subtraction stays right when the counter wraps once during the run.
  elapsed = uint64_t{device_.clock().TickCount() - start_tick} * 10000;
  // Set after the result was chosen, so this alone does not turn a run into kRestoreWithErrors.
  if (messaging_included) reset_needed = true;
  TraceLog::logErrorBlank(0, u"**EndRestore**", result);
  return result;
}

// Only records the stop; the caller must still leave its own loop or function.
void RestoreOperation::Abort(ErrorCode code) {
  aborted = true;
  abort_code_ = code;
}

bool RestoreOperation::RunRestore(ProgressDisplay* progress, Prompter* owner) {
  bool old_format_messages = false;
  hive_keys_included_ = false;
  skip_messages_ = false;
  uint64_t total = 0;
  for (BackupItem* item : restore_list) {
    // The starting status is a cancel code, so an item the loop never reaches reads as left undone
    // and not as failed.
    item->status = err::kAborted;
    total += item->info.size;
    if (IsHiveKeyFile(*item)) hive_keys_included_ = true;
    if ((item->kind & kKindMessageDatabase) && (item->kind & kKindOldFormat)) old_format_messages = true;
  }
  // The order must be final before the helpers start, since their outcomes are fetched by index
  // into this list.
  SortRestoreList(&restore_list);
  if (progress != nullptr) {
    progress->BeginOperation(total, restore_list.size());
    progress->BeginPhase(total);
  }

  if (old_format_messages && hive_keys_included_) {
    // Nobody to ask: the messages wait for a restore of their own, as after OK.
    if (owner != nullptr &&
        owner->ShowMessage(kOldFormatQuestion, u"Restore", kMbOkCancel | kMbIconExclamation) != kIdOk) {
      return false;
    }
    skip_messages_ = true;
  }

  if (stop_apps) {
    SetText(progress, kProgressPhaseText, u"Stopping applications...");
    const ErrorCode stopped = services.apps->StopApps(progress);
    // A stop returns true, because false is kept for the declined question; Run then takes the
    // result from abort_code_.
    if (IsCancel(stopped)) {
      Abort(stopped);
      return true;
    }
    if (stopped == err::kOk) {
      apps_stopped = true;
    } else {
      TraceLog::logError(0, u"StopApps failed; the restore goes on", stopped);
    }
  }

  // The scan has to precede the first write, so that it lists what the device held before the
  // restore.
  stale_.reset();
  if (exact_copy) {
    SetText(progress, kProgressPhaseText, u"Analyzing...Files");
    stale_.reset(new (std::nothrow) StaleEntrySet);
    if (stale_ == nullptr) {
      TraceLog::log(0, u"No memory\n");
      return true;
    }
    std::vector<std::u16string> also = protected_folders;
    // The set's own folder is excluded, or the clean-up could delete the backup being restored
    // when it lies on the device.
    also.push_back(set_path);
    const ErrorCode scanned = ScanDeviceForExactCopy(device_, ExactCopyExcludedFolders(also), stale_.get(), progress);
    if (IsCancel(scanned)) {
      Abort(scanned);
      return true;
    }
    if (scanned != err::kOk) TraceLog::logError(0, u"ScanDevice: the clean-up keeps to what was found", scanned);
  }

  RestoreItems(progress);

  // After a stop the items not reached are unmarked, so a clean-up would delete device files that
  // the set does hold.
  if (stale_ != nullptr && !aborted) {
    SetText(progress, kProgressPhaseText, u"Cleaning up...");
    MarkKeepListKept(stale_.get());
    stale_->RemoveUnmarked(std::nullopt);
  }
  stale_.reset();
  return true;
}

void RestoreOperation::RestoreItems(ProgressDisplay* progress) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kRestoreBufferSize]);
  if (buffer == nullptr) {
    TraceLog::log(0, u"No memory\n");
    return;
  }
  oid_maps_.Clear();
  std::unique_ptr<ZipArchive> archive;
  uint32_t open_number = 0;
  bool open_own = false;
  bool crypto_keys_cleared = false;

  // Files and folders may be restored ahead by helpers (restore/cluster_restorers.h); the
  // loop below takes their outcomes in list order as if it had restored them itself.
  std::unique_ptr<ClusterRestorers> helpers;
  // With fewer than two threads, helpers stays null and the loop restores every item itself.
  if (const unsigned threads = CompressionThreads(); threads >= 2) {
    const ClusterRestorers::Settings settings{&device_, &set_path, &password, !hive_keys_included_, progress};
    helpers = ClusterRestorers::Start(restore_list, settings, threads);
  }
  // After a stop with helpers, what they had already restored is taken as well, so that
  // every file they wrote is reported; nothing else is begun.
  bool draining = false;
  // Returns true when the loop should end at once, false when it must go on to collect the
  // helpers' outcomes. The first stop code is kept, as later calls find aborted already set.
  const auto stop_after = [&](ErrorCode stop) {
    if (!aborted) Abort(stop);
    if (helpers == nullptr) return true;
    helpers->Stop();
    draining = true;
    return false;
  };

  for (size_t index = 0; index < restore_list.size(); ++index) {
    BackupItem* item = restore_list[index];
    ClusterRestorers::Outcome helped;
    const bool by_helper = helpers != nullptr && helpers->Take(index, &helped);
    // While draining, an item no helper has restored keeps the cancel status it was given at the
    // start.
    if (draining && !by_helper) continue;
    TraceLog::log(0, u" Restoring %s, size %u ", item->path, static_cast<uint32_t>(item->info.size));
    // The bytes shown while waiting for a helper count towards the item.
    ItemProgress item_progress(progress, item->info.size - (by_helper ? helped.shown : 0));
    const bool own = item->own_archive != 0;
    ErrorCode error = err::kOk;
    if (by_helper) {
      SetText(progress, kProgressPhaseText, LeafName(item->path));
      if (helped.archive_failed) TraceLog::logError(0, u"Create zip failed", helped.error);
      if (helped.reset_needed) reset_needed = true;
      error = helped.error;
    } else {
      // A large file has an archive of its own; a cluster is opened once for all its items.
      if (archive == nullptr || own || open_own || item->archive_id != open_number) {
        if (archive != nullptr) (void)archive->Close();  // read only: nothing to lose
        archive.reset();
        error = CreateZip(ArchivePath(*item, set_path), false, &archive);
        if (error != err::kOk) {
          TraceLog::logError(0, u"Create zip failed", error);
          archive.reset();
        } else {
          // Remembered only after a successful open. Two items in a row from cluster 3 share one
          // open archive; an item with its own archive forces a new open both for itself and for
          // the item after it.
          open_number = item->archive_id;
          open_own = own;
        }
      }
      // When the archive could not be opened, the item falls through with that error to the common
      // bookkeeping below, and the next item tries to open its archive again.
      if (archive != nullptr && error == err::kOk) {
        SetText(progress, kProgressPhaseText, LeafName(item->path));
        if (skip_messages_ && IsMessageKind(item->kind)) {
          // A skipped message gets kOk instead of kItemDone but still counts as restored, so that
          // skipping alone does not make the run look incomplete.
          item->status = err::kOk;
          ++restored;
          item_progress.Finish();
          if (progress != nullptr) progress->ItemDone(item->path, item->status);
          continue;
        }
        ZipEntryStream* entry = nullptr;
        error = archive->OpenEntry(EntryNameForItem(item->kind, item->path), password, &entry);
        if (error != err::kOk) {
          TraceLog::logError(0, u"OpenFileForReading fialed", error);
        } else {
          // Done once per run, and only when a message database's entry has opened, so a set whose
          // databases cannot be read leaves the keys alone.
          if ((item->kind & kKindMessageDatabase) && !crypto_keys_cleared) {
            services.settings->ClearCryptoUserKeys(device_);
            crypto_keys_cleared = true;
          }
          if (KindCategory(item->kind) == kKindRegCurrentUser) services.settings->ClearTodayAppearance(device_);
          const ItemWork work{device_, buffer.get(), kRestoreBufferSize, &item_progress};
          // The key store coming back makes the stored protected forms valid again.
          error = RestoreItem(*item, entry, work, &reset_needed, &oid_maps_, !hive_keys_included_);
          const ErrorCode closed = archive->CloseEntry(entry);
          // The first error wins: a close error counts only when the restore itself succeeded, but
          // then it makes the item fail.
          if (error == err::kOk) error = closed;
        }
      }
    }
    if (TraceLog::enabled(2)) {
      TraceLog::logError(2, u"Restore finished", error);
    } else if (error != err::kOk) {
      TraceLog::log(0, u" Restore %s (%s) -> ERR 0x%x\n", item->path, LeafName(item->path), error);
    }
    // Marked even when the item failed, so that the clean-up does not delete the device's existing
    // copy of something the set holds.
    if (stale_ != nullptr) MarkItemKept(stale_.get(), *item);
    item_progress.Finish();

    if (IsCancel(error)) {
      item->status = error;
      if (stop_after(error)) break;
      continue;
    }
    item->status = error == err::kOk ? err::kItemDone : error;
    if (progress != nullptr) progress->ItemDone(item->path, item->status);
    if (error != err::kOk) continue;
    ++restored;
    // A cancel between items keeps this item's true outcome and ends the loop.
    if (const ErrorCode stop = StopCodeOf(progress); !draining && IsCancel(stop) && stop_after(stop)) break;
  }
  helpers.reset();
  if (archive != nullptr) (void)archive->Close();
  archive.reset();

  SetText(progress, kProgressPhaseText, u"Finalizing restore...");
  // Runs after a stop too, since databases already written need their identifiers settled. It
  // needs oid_maps_ complete, hence the clearing only afterwards; an error is logged and leaves
  // the result unchanged.
  const ErrorCode finalized = services.messages->FinalizeDatabases(device_, oid_maps_, progress);
  oid_maps_.Clear();
  if (finalized != err::kOk) TraceLog::logError(0, u"FinalizeRestore", finalized);
  if (!reset_needed) services.device->BroadcastSettingChange();
}

}  // namespace talvo
