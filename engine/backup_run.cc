/*
 * Runs the user's backup and the scheduled one on the operation's worker thread. Both stop
 * applications if asked, settle a set, load the selected items and pass the BackupOperation to
 * BackupInit. They differ in order: the user's backup creates its set first and records a later
 * failure in it, while the scheduled one loads first, because its choice of set depends on the
 * estimated size. Whatever the outcome, both then fill in last_set and duration and clear the
 * newest-set cache.
 */
#include "engine/backup_run.h"

#include "archive/password_length.h"
#include "archive/zip_format.h"
#include "core/prompter.h"
#include "core/trace_log.h"
#include "engine/backup_init.h"
#include "engine/backup_operation.h"
#include "engine/operation_driver.h"
#include "engine/operation_log.h"
#include "engine/progress_display.h"
#include "engine/stop_applications.h"
#include "platform/device.h"
#include "project/backup_set.h"
#include "project/item_loader.h"
#include "project/project.h"
#include "project/set_rotation.h"
#include "project/set_status.h"

namespace talvo {
namespace {

void SetText(ProgressDisplay* progress, int index, std::u16string_view text) {
  if (progress != nullptr) progress->SetText(index, text);
}

// A list handed in by the caller is kept. LoadBackupItems tests the same flag to skip loading, so
// the two must stay in step, or given items would be lost or mixed with loaded ones.
void ClearForBackup(BackupOperation* backup) {
  if (!backup->store_given_items) backup->items.Clear();
  backup->files_stored = 0;
}

// Stops the applications when the project asks for it. Only a cancel ends the backup;
// any other failure is logged and the backup goes on without it.
ErrorCode StopAppsIfAsked(OperationDriver& driver, BackupOperation& backup) {
  if (!driver.project()->has_flag(kProjectFlagStopApps)) return err::kOk;
  SetText(driver.progress(), kProgressPhaseText, u"Stopping applications...");
  const ErrorCode error = StopApps(driver.progress());
  if (error == err::kOk) {
    backup.apps_stopped = true;
    return err::kOk;
  }
  if (error == err::kAborted || error == err::kOperationAbortedByCall) return error;
  TraceLog::logError(0, u"StopApps failed; the backup goes on", error);
  return err::kOk;
}

// The free-space question of a backup started by the user; 12000 when the answer is No.
ErrorCode AskAboutFreeSpace(OperationDriver& driver, uint64_t estimated) {
  platform::DiskSpace space;
  // A failed query asks nothing: not knowing the free space does not hold up the backup.
  if (platform::CurrentDevice()->files().GetDiskFreeSpace(driver.project()->folder, &space) != err::kOk) {
    return err::kOk;
  }
  const uint64_t free = space.free_bytes_available;
  TraceLog::log(1, u"Free space: %I64u\n", free);
  // Asks only when free space is below both limits: 3 GiB free for an estimated 5 GiB asks, but 5
  // GiB free for 20 GiB does not, nor does free space equal to the estimate.
  if (free >= kFreeSpaceQuestionLimit || free >= estimated || driver.owner() == nullptr) return err::kOk;
  const int answer =
      driver.owner()->ShowMessage(kFreeSpaceQuestion, u"Warning", kMbYesNo | kMbIconQuestion);
  return answer == kIdYes ? err::kOk : err::kAborted;
}

uint64_t ElapsedSince(uint32_t start_tick) {
  const uint32_t now = platform::CurrentDevice()->clock().TickCount();
  // The subtraction stays in 32 bits so that it survives a wrap of the tick counter: from
  // 0xFFFFFF00 to 0x100 gives 0x200, or 512. Milliseconds then become 100-nanosecond units, 1500
  // giving 15,000,000.
  return uint64_t{now - start_tick} * 10000;
}

}  // namespace

ErrorCode LoadBackupItems(OperationDriver& driver, BackupOperation& backup, uint64_t* estimated_bytes) {
  ItemList& items = backup.items;
  *estimated_bytes = 0;
  if (!backup.store_given_items) {
    const ErrorCode error = LoadItems(*driver.project(), &items, true, driver.progress());
    if (error != err::kOk) return error;
  }
  // Given lists are filtered too, and before the sum, so deselected items neither count towards
  // the estimate nor keep an otherwise empty list from ending with kNoFilesToBackup.
  items.RemoveIf([](const BackupItem& item) { return item.selected == 0; });
  *estimated_bytes = items.TotalSize();
  return items.empty() ? err::kNoFilesToBackup : err::kOk;
}

ErrorCode Backup(OperationDriver& driver, BackupOperation& backup) {
  Project* project = driver.project();
  ProgressDisplay* progress = driver.progress();
  ClearForBackup(&backup);
  TraceLog::log(0, u"\n*** Backup ***\n");
  platform::Device* device = platform::CurrentDevice();
  const uint32_t start_tick = device->clock().TickCount();

  ErrorCode result = StopAppsIfAsked(driver, backup);
  if (result == err::kOk) {
    SetText(progress, kProgressPhaseText, u"Analyzing...");
    SetText(progress, kProgressProjectName, project->name());
    const FileTime now = device->clock().LocalNow();
    const std::u16string reuse = backup.update ? backup.set_path : std::u16string();
    std::u16string set_path;
    result = CreateBackupSet(project, now, reuse, kSetKindUser, &set_path);
    if (result != err::kOk) {
      TraceLog::logError(0, u"\nNewBackupSet", result);
    } else {
      backup.set_path = set_path;
      SetText(progress, kProgressSetName, SetNameOfPath(set_path));
      uint64_t estimated = 0;
      result = LoadBackupItems(driver, backup, &estimated);
      if (result != err::kOk) TraceLog::logError(0, u"\nLoadItems", result);
      if (result == err::kOk) result = AskAboutFreeSpace(driver, estimated);
      if (result == err::kOk) {
        result = BackupInit(driver, backup, kSetKindUser, now);
      } else if (result != err::kSetNameInUse) {
        // The set already exists at this point, so a failed load or a declined question is
        // recorded in it; what BackupInit returns is not written here.
        WriteSetStatus(backup.set_path, result, kSetKindUser);
      }
    }
  }
  backup.last_set = backup.set_path;
  ClearNewestSetCache(project);
  backup.duration = ElapsedSince(start_tick);
  TraceLog::logErrorBlank(0, u"**EndBackup**", result);
  return result;
}

ErrorCode AutoBackup(OperationDriver& driver, BackupOperation& backup) {
  Project* project = driver.project();
  ProgressDisplay* progress = driver.progress();
  ClearForBackup(&backup);
  TraceLog::log(0, u"\n*** AutoBackup ***\n");
  platform::Device* device = platform::CurrentDevice();
  const uint32_t start_tick = device->clock().TickCount();
  // Clears any earlier choice, so a run that fails before a set is chosen reports an empty
  // last_set.
  backup.set_path.clear();
  backup.update = false;

  ErrorCode result = StopAppsIfAsked(driver, backup);
  // Read after the applications are stopped, whereas start_tick was taken before, so the logged
  // duration includes the stopping and the logged start does not.
  const FileTime start = device->clock().LocalNow();
  bool wrote = false;
  // Nobody can be asked for the password of an encrypting project that does not keep it;
  // its data is never written unencrypted instead.
  const bool encrypts = project->has_flag(kProjectFlagEncrypt);
  // Without encryption a kept password is ignored: the empty one goes through the length check and
  // on to NewBackupSet.
  const std::u16string password = encrypts ? backup.password : std::u16string();
  if (result == err::kOk && encrypts && password.empty()) {
    TraceLog::log(0, u"NoStoredPassword\n");
    result = err::kWrongPassword;
  } else if (result == err::kOk && !PasswordLengthFits(password)) {
    TraceLog::logError(0, u"StoredPassword", kPasswordTooLong);
    result = kPasswordTooLong;
  }
  if (result == err::kOk) {
    SetText(progress, kProgressPhaseText, u"Analyzing...");
    SetText(progress, kProgressProjectName, project->name());
    uint64_t estimated = 0;
    result = LoadBackupItems(driver, backup, &estimated);
    if (result != err::kOk) TraceLog::logError(0, u"\nLoadItems", result);
    NewSetChoice choice;
    // A reused set must open with the password its new entries get (nothing is renamed
    // or written otherwise).
    if (result == err::kOk) result = NewBackupSet(project, estimated, password, &choice);
    if (result == err::kOk) {
      backup.set_path = choice.set_path;
      backup.update = choice.reused;
      SetText(progress, kProgressSetName, SetNameOfPath(choice.set_path));
      result = BackupInit(driver, backup, kSetKindScheduled, choice.time);
      // Set even when BackupInit fails: the duration counts once a set was chosen, and earlier
      // failures log 0.
      wrote = true;
    }
  }
  backup.duration = wrote ? ElapsedSince(start_tick) : 0;
  backup.last_set = backup.set_path;
  ClearNewestSetCache(project);
  // Runs on every path, so a scheduled backup that failed before choosing a set still passes its
  // error to the log.
  WriteOperationLog(*project, backup.items, start, backup.duration, result);
  TraceLog::logErrorBlank(0, u"**EndBackup**", result);
  return result;
}

}  // namespace talvo
