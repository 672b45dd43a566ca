#include "engine/backup_init.h"

#include <algorithm>
#include <new>

#include "archive/archive_password.h"
#include "base/text.h"
#include "core/device_folders.h"
#include "core/options.h"
#include "core/trace_log.h"
#include "engine/backup_operation.h"
#include "engine/compression_threads.h"
#include "engine/do_backup.h"
#include "engine/operation_driver.h"
#include "platform/device.h"
#include "project/item_kinds.h"
#include "project/project.h"
#include "project/set_status.h"
#include "project/today_state.h"

namespace talvo {
namespace {

// Kinds whose small items are stored ahead of the others.
constexpr uint32_t kSystemKinds = 0x0F1C;
constexpr uint32_t kEngineFlagNoProgress = 0x0200;

bool IsGrouped(const BackupItem& item, const std::u16string& activesync_folder) {
  if (item.kind & kSystemKinds) return true;
  return KindCategory(item.kind) == kKindFile && StartsWithNoCase(item.path, activesync_folder);
}

// The password of the set's entries: the one the starter settled when the project
// encrypts. An update of a set that carries a marker keeps to that set's password whatever
// the project's switch says (the starters made sure the settled password opens it), so
// that no set ever holds entries under two passwords.
std::u16string EntryPassword(const Project& project, const BackupOperation& backup) {
  if (project.has_flag(kProjectFlagEncrypt)) return backup.password;
  if (backup.update && SetHasMarker(backup.set_path)) return backup.password;
  return std::u16string();
}

}  // namespace

ErrorCode SplitBackupItems(ItemList* items, BackupJob* job) {
  try {
    std::vector<BackupItem*> sorted;
    sorted.reserve(items->size());
    for (auto& item : *items) sorted.push_back(item.get());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BackupItem* a, const BackupItem* b) { return CompareNoCase(a->path, b->path) < 0; });
    job->small.clear();
    job->large.clear();
    job->small_total = job->grand_total = 0;
    for (BackupItem* item : sorted) {
      if (!IsInaccessibleKind(item->kind)) item->status = err::kAborted;
      job->grand_total += item->info.size;
      if (item->info.size <= kSmallItemLimit) {
        job->small.push_back(item);
        job->small_total += item->info.size;
      } else {
        job->large.push_back(item);
      }
    }
    const std::u16string activesync = WindowsFolder() + u"Activesync\\";
    // The small list is in path order already: a stable sort by group and kind keeps that
    // order among items of one group and kind.
    std::stable_sort(job->small.begin(), job->small.end(), [&](const BackupItem* a, const BackupItem* b) {
      const bool ga = IsGrouped(*a, activesync);
      const bool gb = IsGrouped(*b, activesync);
      if (ga != gb) return ga;
      return a->kind > b->kind;
    });
    for (BackupItem* item : job->small) {
      item->archive_id = 0;
      item->own_archive = 0;
    }
  } catch (const std::bad_alloc&) {
    return err::kNotEnoughMemory;
  }
  return err::kOk;
}

ErrorCode BackupInit(OperationDriver& driver, BackupOperation& backup, uint32_t kind, FileTime backup_time) {
  Project* project = driver.project();
  const std::u16string password = EntryPassword(*project, backup);
  if (backup.update && !CheckSetPassword(backup.set_path, password)) {
    // The starters ask for the set's password; this is the last guard before writing.
    TraceLog::logError(0, u"SetPasswordDiffers", err::kWrongPassword);
    return err::kWrongPassword;
  }
  UpdateTodayState(backup.set_path, backup_time, 0, kTodayWriteLast);

  BackupJob job;
  job.device = platform::CurrentDevice();
  job.project = project;
  job.set_path = backup.set_path;
  job.update = backup.update;
  job.stored_copies = backup.stored_copies;
  job.kind = kind;
  job.content_update = project->has_flag(kProjectFlagContentUpdate);
  job.entries.compression = project->record.compression;
  job.entries.password = password;
  job.entries.encrypt_known_files = project->has_flag(kProjectFlagEncryptKnownFiles);
  job.entries.aes = project->has_flag(kProjectFlagAes);
  job.threads = CompressionThreads();
  const bool scheduled = kind == kSetKindScheduled;
  const uint32_t switches = scheduled ? project->record.schedule_kind : backup.options.Flags;
  job.progress = (switches & kEngineFlagNoProgress) ? nullptr : driver.progress();

  if (SplitBackupItems(&backup.items, &job) != err::kOk) {
    TraceLog::logError(0, u"BackupInitFailed", err::kNotEnoughMemory);
    WriteSetStatus(backup.set_path, err::kNotEnoughMemory, kind);
    return err::kNotEnoughMemory;
  }

  ErrorCode status = err::kOk;
  const ErrorCode error = DoBackup(&job, scheduled, backup.items, &status);
  backup.files_stored = job.files_stored;
  // The report names every archive of the set that could not be opened.
  for (const DamagedArchive& damaged : job.damaged) {
    BackupItem* item = backup.items.Add(damaged.path, kKindUnreadableFile);
    if (item != nullptr) item->status = damaged.error;
  }
  if (error != err::kOk) {
    if (!backup.items.empty()) {
      BackupItem& first = backup.items[0];
      if (first.status == err::kItemDone || first.status == err::kAborted ||
          first.status == err::kOperationAbortedByCall) {
        first.status = error;
      }
    }
    return error;
  }
  return status;
}

}  // namespace talvo
