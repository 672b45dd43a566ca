/*
 * Chooses the set a scheduled backup writes to and deletes sets beyond the project's maximum.
 * NewBackupSet looks for a candidate, decides between reuse and a new set, runs the password or
 * the free-space test accordingly, and only then calls CreateBackupSet, so a refusal comes before
 * anything is created. DeleteOldSets works on its own list of the sets and leaves pinned ones out
 * of the count.
 */
#include "project/set_rotation.h"

#include <algorithm>
#include <vector>

#include "archive/archive_password.h"
#include "base/format.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "project/backup_set.h"
#include "project/folder_tree.h"
#include "project/set_status.h"

namespace talvo {
namespace {

constexpr FileTime kMinute = 60 * kFileTimeTicksPerSecond;

}  // namespace

ErrorCode NewBackupSet(Project* project, uint64_t estimated_bytes, std::u16string_view password,
                       NewSetChoice* choice) {
  *choice = NewSetChoice{};
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  const uint32_t maximum = project->record.max_sets;

  std::u16string found;
  uint32_t count = 0;
  const ErrorCode search = FindBackupSet(*project, /*newest=*/maximum == 0, &found, &count);
  if (search != 0 && search != err::kNoSuchFileOrDirectory) return search;

  // With a maximum of 3, two existing sets lead to a new one and three to reusing the oldest. With
  // no maximum, any existing set is enough for reuse.
  const bool reuse = !project->has_flag(kProjectFlagScheduledFull) && count > 0 &&
                     (maximum == 0 || count >= maximum);
  if (reuse && !CheckSetPassword(found, password)) {
    TraceLog::log(0, u"SetPasswordDiffers %s\n", found);
    return err::kWrongPassword;
  }
  if (!reuse) {
    platform::DiskSpace space;
    const ErrorCode e = device->files().GetDiskFreeSpace(project->folder, &space);
    if (e != 0) return e;
    TraceLog::log(1, u"Free space: %I64u\n", space.free_bytes_available);
    // Both tests must hold to refuse: with 3 GiB free, an estimate of 8 GiB is refused and one of
    // 5 GiB goes ahead.
    if (space.free_bytes_available < kFreeSpaceLimit && space.free_bytes_available < estimated_bytes / 2) {
      TraceLog::log(0, u"DISK FULL\n");
      return err::kDiskFull;
    }
    // The search may have found a set that is not to be reused; its path must not reach
    // CreateBackupSet.
    found.clear();
  }

  std::u16string path;
  FileTime time = device->clock().LocalNow();
  ErrorCode e = CreateBackupSet(project, time, found, kSetKindScheduled, &path);
  // Only a taken name is retried, and any other error ends the loop. Each pass reads the clock
  // again and adds `retry` minutes, from 0 up to 9.
  for (int retry = 0; e == err::kSetNameInUse && retry < kSetNameRetries; ++retry) {
    time = device->clock().LocalNow() + static_cast<FileTime>(retry) * kMinute;
    e = CreateBackupSet(project, time, found, kSetKindScheduled, &path);
  }
  if (e != 0) return e;
  choice->set_path = path;
  choice->reused = reuse;
  choice->time = time;
  return 0;
}

ErrorCode DeleteOldSets(Project* project, uint32_t maximum) {
  if (maximum == 0) return 0;
  std::vector<BackupSet> sets;
  ErrorCode result = ListBackupSets(*project, &sets);
  if (result != 0) return result;
  // Pinned sets go before the count: of five sets with one pinned and a maximum of 3, four count
  // and one is deleted.
  sets.erase(std::remove_if(sets.begin(), sets.end(), [](const BackupSet& s) { return s.pinned; }), sets.end());
  if (sets.size() <= maximum) return 0;
  std::stable_sort(sets.begin(), sets.end(),
                   [](const BackupSet& a, const BackupSet& b) { return a.time < b.time; });
  ClearNewestSetCache(project);
  platform::Device* device = platform::CurrentDevice();
  // The list is sorted oldest first, so the surplus is at the front. The size check above keeps
  // the subtraction from wrapping around.
  for (size_t i = 0; i < sets.size() - maximum; ++i) {
    // Deleting a large set takes a while: the device must not suspend meanwhile.
    if (device != nullptr) device->ResetIdleTimer();
    const ErrorCode e = DeleteFolderTree(sets[i].path);
    ForgetSetStatus(sets[i].path);
    TraceLog::logError(0, Format(u"DelOldSet %s", sets[i].name), e);
    // A failed deletion does not stop the loop; the remaining surplus sets are still tried.
    if (e != 0) result = e;
  }
  return result;
}

}  // namespace talvo
