#include "engine/large_file_backup.h"

#include <memory>
#include <new>
#include <string>

#include "archive/single_file_zip.h"
#include "core/trace_log.h"
#include "engine/archive_commit_hook.h"
#include "engine/change_analysis.h"
#include "engine/item_family.h"
#include "engine/progress_display.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/set_archives.h"

namespace talvo {
namespace {

bool IsAbortCode(ErrorCode code) { return code == err::kAborted || code == err::kOperationAbortedByCall; }

std::u16string NameOf(std::u16string_view path) {
  const size_t at = path.rfind(u'\\');
  return std::u16string(at == std::u16string_view::npos ? path : path.substr(at + 1));
}

ErrorCode StoreItem(BackupJob* job, BackupItem* item, uint32_t number, uint8_t* buffer, uint64_t* copied) {
  const std::u16string path = ArchivePath(job->set_path, number, true);
  const std::u16string name = EntryNameForItem(StoredKind(item->kind), item->path);
  if (name.empty()) return err::kInvalidParameter;
  const EntrySettings settings = EntrySettingsFor(job->entries, *item);
  std::unique_ptr<SingleFileZip> zip;
  ErrorCode error = SingleFileZip::Create(path, name, EntryInfoFor(*item), settings.password, settings.level, true,
                                          settings.aes, &zip);
  if (error != err::kOk) {
    TraceLog::logError(0, u"Create zip failed", error);
    return error;
  }
  const ItemWork work{*job->device, buffer, kLargeFileCopyBufferSize, job->progress};
  error = ItemFamilyFor(item->kind).WriteToEntry(*item, zip->stream(), work, true, copied);
  if (error != err::kOk) {
    zip->Discard();
    TraceLog::logError(2, u"Copied", error);
    return error;
  }
  uint32_t crc = 0;
  error = zip->Finish(&crc, false);
  TraceLog::logError(2, u"Copied", error);
  if (error != err::kOk) return error;
  item->info.crc = crc;
  ReportArchiveCommitted(path);
  return err::kOk;
}

}  // namespace

ErrorCode DoLargeFileBackup(BackupJob* job) {
  TraceLog::log(1, u"DoLargeFileBackup\n");
  ErrorCode error = StopCodeOf(job->progress);
  if (error != err::kOk) {
    TraceLog::logError(0, u"DoLargeFileBackup", error);
    return error;
  }
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kLargeFileCopyBufferSize]);
  if (!buffer) {
    TraceLog::logError(0, u"DoLargeFileBackup", err::kNotEnoughMemory);
    return err::kNotEnoughMemory;
  }
  uint32_t number = 0;
  if (job->update) {
    if (job->progress) job->progress->SetText(u"Analyzing...changes");
    error = AnalyzeLargeFiles(job, buffer.get(), kLargeFileCopyBufferSize, &number);
    if (error != err::kOk) {
      TraceLog::logError(0, u"DoLargeFileBackup", error);
      return error;
    }
  }
  uint64_t passed = 0;  // sizes of skipped items not yet shown
  uint32_t skipped = 0;
  for (BackupItem* item : job->large) {
    TraceLog::log(2, u" %s (%s), size %u - ", item->path, NameOf(item->path), static_cast<uint32_t>(item->info.size));
    if (item->status == err::kItemUnchanged || IsInaccessibleKind(item->kind)) {
      TraceLog::log(2, u"Exists\n");
      if (job->progress) job->progress->ItemDone(item->path, item->status);
      passed += item->info.size;
      if (++skipped % 10 == 0 && job->progress) {
        job->progress->Advance(passed);
        passed = 0;
      }
      continue;
    }
    if (job->progress) {
      job->progress->SetText(NameOf(item->path));
      job->progress->BeginPhase(item->info.size);
    }
    ++number;
    item->archive_id = number;
    item->own_archive = 1;
    uint64_t copied = 0;
    error = StoreItem(job, item, number, buffer.get(), &copied);
    if (job->progress && copied < item->info.size) job->progress->Advance(item->info.size - copied);
    if (error == err::kOk) {
      ++job->files_stored;
      item->status = err::kItemDone;
      if (job->progress) job->progress->ItemDone(item->path, item->status);
      continue;
    }
    TraceLog::logError(0, item->path, error);
    item->status = error;
    if (job->progress) job->progress->ItemDone(item->path, item->status);
    if (IsAbortCode(error)) break;
  }
  if (job->progress && passed > 0) job->progress->Advance(passed);
  if (job->update) RemoveDamagedLargeArchives(job);
  if (IsAbortCode(error)) {
    TraceLog::logError(0, u"DoLargeFileBackup", error);
    return error;
  }
  TraceLog::logError(1, u"DoLargeFileBackup", err::kOk);
  return err::kOk;
}

}  // namespace talvo
