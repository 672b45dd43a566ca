/*
 * Takes stored copies out of a set's archives and then brings the set's checksum in line with what
 * is left. The removals follow one order: note whether the quick check passes, remove, try to drop
 * the cluster folder, renew the checksum according to that note. The note has to be taken before
 * the first removal, because a changed archive no longer agrees with the old checksum. Two entry
 * points work item by item through DeleteItemFromSet, while the third hands its whole list to the
 * change analysis.
 */
#include "restore/set_removal.h"

#include <memory>
#include <string>
#include <vector>

#include "archive/zip_archive.h"
#include "core/device_paths.h"
#include "core/error_text.h"
#include "core/prompter.h"
#include "core/trace_log.h"
#include "engine/backup_job.h"
#include "engine/change_analysis.h"
#include "platform/device.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/set_archives.h"
#include "project/set_checksum.h"

namespace talvo {
namespace {

// Databases and message databases were once stored under other prefixes ("DD" as "DC",
// "EB" as "ED").
constexpr uint32_t kRenamedKinds = 0x0084;

// Swaps only the second letter, so a name starting "DD" becomes "DC" and one starting "EB" becomes
// "ED". The old second letter is not looked at, so the caller must first make sure the kind is a
// renamed one. Gives "" for any other first letter.
std::u16string OlderEntryName(std::u16string_view name) {
  if (name.size() < 2 || (name[0] != u'D' && name[0] != u'E')) return {};
  std::u16string older(name);
  older[1] = name[0] == u'D' ? u'C' : u'D';
  return older;
}

// The name under which `archive` holds the item, or "" when it does not.
std::u16string StoredName(const ZipArchive& archive, const BackupItem& item) {
  std::u16string name = EntryNameForItem(StoredKind(item.kind), item.path);
  if (name.empty()) return {};
  // The current name wins when an archive holds the item under both.
  if (archive.FindEntry(name) >= 0) return name;
  if (item.kind & kRenamedKinds) {
    std::u16string older = OlderEntryName(name);
    if (!older.empty() && archive.FindEntry(older) >= 0) return older;
  }
  return {};
}

// The result is dropped because a folder that still holds clusters is an ordinary outcome, not a
// failed removal.
void RemoveEmptyClusterFolder(std::u16string_view set_path) {
  (void)platform::CurrentDevice()->files().RemoveDirectory(JoinPath(set_path, kClusterFolderName));  // only when empty
}

}  // namespace

ErrorCode DeleteItemFromSet(const BackupItem& item, std::u16string_view set_path) {
  const std::u16string path = ArchivePath(item, set_path);
  platform::FileSystem& files = platform::CurrentDevice()->files();
  std::unique_ptr<ZipArchive> archive;
  ErrorCode error = CreateZip(path, false, &archive);
  // A missing folder and a missing archive give the caller the same code.
  if (error == err::kPathNotFound) error = err::kFileNotFound;
  if (error != err::kOk) return error;
  const std::u16string name = StoredName(*archive, item);
  if (name.empty()) {
    error = err::kFileNotFound;
  } else if (archive->entry_count() == 1) {
    // The name was found, so a count of 1 means this item is the sole entry. The archive is closed
    // and released before its file is deleted, as an open file could refuse deletion.
    archive->Close();
    archive.reset();
    error = files.DeleteFile(path);
  } else {
    error = archive->DeleteEntry(name);
  }
  // The pointer is null here after the whole-file branch, which has already closed the archive.
  if (archive) archive->Close();
  TraceLog::log(1, u"DeleteItemFromSet %s (%s) -> 0x%x\n", item.path, path, error);
  return error;
}

ErrorCode RenewChecksumAfterRemoval(std::u16string_view set_path, bool was_intact) {
  if (!was_intact) {
    TraceLog::log(0, u"Set failed its check before the removal; project.crc kept\n");
    // Keeping the old checksum is a success, so it does not turn a good removal into an error.
    return err::kOk;
  }
  return RenewSetChecksum(set_path);
}

ErrorCode DeleteSelectedFromSet(ItemList* items, std::u16string_view set_path, Prompter* owner) {
  bool any_selected = false;
  bool any_stored = false;
  for (const auto& item : *items) {
    if (!item->selected) continue;
    any_selected = true;
    if (item->date_state != kStateOnlyOnDevice) any_stored = true;
  }
  if (!any_selected || !any_stored) {
    if (owner != nullptr) {
      owner->ShowMessage(any_selected ? kNothingToDelete : kNothingSelected, kDeleteCaption,
                         kMbOk | kMbIconExclamation);
    }
    return err::kCancelledBeforeStart;
  }
  if (owner != nullptr &&
      owner->ShowMessage(kDeleteSelectedQuestion, kDeleteCaption, kMbYesNo | kMbIconQuestion) != kIdYes) {
    return err::kCancelledBeforeStart;
  }
  const bool was_intact = CheckSetChecksum(set_path, nullptr);
  ErrorCode failure = err::kOk;
  // The index moves on only when the item stays in the list. With A, B, C and B removed at i = 1,
  // C is next at index 1, so i must not change.
  for (size_t i = 0; i < items->size() && failure == err::kOk;) {
    BackupItem& item = (*items)[i];
    if (!item.selected || item.content_state == kStateOnlyOnDevice) {
      ++i;
      continue;
    }
    failure = DeleteItemFromSet(item, set_path);
    if (failure != err::kOk) break;
    if (item.date_state == kStateOnlyInSet) {
      items->Remove(i);
      // The reference `item` must not be used once its element is removed.
      continue;
    }
    item.selected = 0;
    // With both states set, a later pass takes the item as having no stored copy.
    item.date_state = item.content_state = kStateOnlyOnDevice;
    ++i;
  }
  // This and the renewal also run after a failure, since earlier rounds may already have changed
  // archives.
  RemoveEmptyClusterFolder(set_path);
  const ErrorCode renewed = RenewChecksumAfterRemoval(set_path, was_intact);
  return failure != err::kOk ? failure : renewed;
}

ErrorCode DeleteReportItemFromSet(BackupItem* item, std::u16string_view set_path, Prompter* owner) {
  if (item == nullptr) {
    if (owner != nullptr) owner->ShowMessage(kNothingSelected, u"Warning", kMbOk | kMbIconExclamation);
    return err::kCancelledBeforeStart;
  }
  // The same status is set below after a removal, so a second "Delete" on the item stops here.
  if (item->status == err::kOnDeviceNotInSet) {
    if (owner != nullptr) owner->ShowMessage(kCantDeleteFromDevice, kDeleteCaption, kMbOk | kMbIconExclamation);
    return err::kCancelledBeforeStart;
  }
  if (owner != nullptr &&
      owner->ShowMessage(item->path + u"\nDelete really?", u"", kMbYesNo | kMbIconQuestion) != kIdYes) {
    return err::kCancelledBeforeStart;
  }
  const bool was_intact = CheckSetChecksum(set_path, nullptr);
  const ErrorCode error = DeleteItemFromSet(*item, set_path);
  if (error != err::kOk) {
    ShowError(owner, u"Delete failed:", u"", error);
    return error;
  }
  item->status = err::kOnDeviceNotInSet;
  RemoveEmptyClusterFolder(set_path);
  return RenewChecksumAfterRemoval(set_path, was_intact);
}

ErrorCode RemoveItemsFromSet(std::u16string_view set_path, ItemList* items, ProgressDisplay* progress) {
  const bool was_intact = CheckSetChecksum(set_path, nullptr);
  BackupJob job;
  job.device = platform::CurrentDevice();
  job.set_path = std::u16string(set_path);
  job.update = true;
  job.stored_copies = StoredCopies::kRemoveMatched;
  job.progress = progress;
  for (auto& item : *items) {
    item->work_count = 0;
    // Every item goes into `small`, whatever its size, and both analysis passes work from this one
    // job. The pointers are borrowed: `items` keeps ownership and must outlive the job.
    job.small.push_back(item.get());
  }
  uint32_t highest = 0;
  ErrorCode error = AnalyzeClusters(&job, nullptr, 0, &highest);
  if (error == err::kOk) error = AnalyzeLargeFiles(&job, nullptr, 0, &highest);
  RemoveEmptyClusterFolder(set_path);
  const ErrorCode renewed = RenewChecksumAfterRemoval(set_path, was_intact);
  // The removal's own error takes precedence over one from the renewal.
  return error != err::kOk ? error : renewed;
}

}  // namespace talvo
