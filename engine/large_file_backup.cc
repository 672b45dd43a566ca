#include "engine/large_file_backup.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "archive/parallel_deflate_layer.h"
#include "archive/single_file_zip.h"
#include "core/device_paths.h"
#include "core/trace_log.h"
#include "engine/archive_commit_hook.h"
#include "engine/change_analysis.h"
#include "engine/item_family.h"
#include "engine/ordered_helpers.h"
#include "platform/device.h"
#include "engine/progress_display.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/set_archives.h"

namespace talvo {
namespace {

bool IsAbortCode(ErrorCode code) { return code == err::kAborted || code == err::kOperationAbortedByCall; }

// A file deflates in pieces on several threads once it fills two pieces.
bool DeflatesInPieces(const BackupJob& job, const BackupItem& item) {
  return item.info.size >= 2 * ParallelDeflateLayer::kPieceSize && EntrySettingsFor(job.entries, item).level >= 1;
}

// The threads each large file deflates on: the job's, shared by the files that deflate in
// pieces and may be written at the same time, so that the engines and pieces in memory
// stay those of the job's threads.
unsigned PieceThreadsPerFile(const BackupJob& job, const std::vector<BackupItem*>& stored) {
  if (job.threads < 2) return 1;
  const size_t big = static_cast<size_t>(std::count_if(stored.begin(), stored.end(), [&job](const BackupItem* item) {
    return DeflatesInPieces(job, *item);
  }));
  const size_t at_once = std::clamp<size_t>(big, 1, job.threads);
  return std::max(1u, static_cast<unsigned>(job.threads / at_once));
}

// Writes the item's archive up to its name: the data is durable under a temporary name.
ErrorCode WriteArchive(const BackupJob& job, const BackupItem& item, uint32_t number, uint8_t* buffer,
                       OperationProgress* progress, unsigned piece_threads, std::unique_ptr<SingleFileZip>* zip,
                       uint64_t* copied) {
  const std::u16string path = ArchivePath(job.set_path, number, true);
  const std::u16string name = EntryNameForItem(StoredKind(item.kind), item.path);
  if (name.empty()) return err::kInvalidParameter;
  const EntrySettings settings = EntrySettingsFor(job.entries, item);
  ErrorCode error = SingleFileZip::Create(path, name, EntryInfoFor(item), settings.password, settings.level, true,
                                          settings.aes, zip, DeflatesInPieces(job, item) ? piece_threads : 1);
  if (error != err::kOk) return error;
  const ItemWork work{*job.device, buffer, kLargeFileCopyBufferSize, progress};
  error = ItemFamilyFor(item.kind).WriteToEntry(item, (*zip)->stream(), work, true, copied);
  if (error == err::kOk) error = (*zip)->Complete();
  if (error != err::kOk) zip->reset();  // nothing left behind
  return error;
}

ErrorCode CommitArchive(BackupItem* item, SingleFileZip* zip) {
  uint32_t crc = 0;
  const ErrorCode error = zip->Commit(&crc);
  if (error != err::kOk) return error;
  item->info.crc = crc;
  ReportArchiveCommitted(zip->path());
  return err::kOk;
}

// What a helper's archive work tells the worker: the bytes copied so far (read while the
// helper runs) and the stop request of the real progress.
class HelperProgress final : public OperationProgress {
 public:
  explicit HelperProgress(OperationProgress* real) : real_(real) {}
  ErrorCode StopCode() override { return StopCodeOf(real_); }
  void Advance(uint64_t bytes) override { copied_.fetch_add(bytes, std::memory_order_relaxed); }
  uint64_t copied() const { return copied_.load(std::memory_order_relaxed); }

 private:
  OperationProgress* real_;
  std::atomic<uint64_t> copied_{0};
};

struct WrittenArchive {
  ErrorCode error = err::kOk;
  std::unique_ptr<SingleFileZip> zip;  // completed when error is 0
  uint64_t copied = 0;
};

// Helper threads that write the large items' archives ahead of the worker, which names
// them (and moves the progress, and stops) in list order as without helpers.
class ArchiveWriters {
 public:
  // `stored`: the items to store in list order; `first_number` the number of the first.
  ArchiveWriters(BackupJob* job, std::vector<BackupItem*> stored, uint32_t first_number, unsigned helpers)
      : job_(*job), stored_(std::move(stored)), first_number_(first_number),
        piece_threads_(PieceThreadsPerFile(*job, stored_)), buffers_(helpers) {
    for (size_t i = 0; i < stored_.size(); ++i) progress_.push_back(std::make_unique<HelperProgress>(job->progress));
    pool_ = OrderedHelpers<WrittenArchive>::Start(stored_.size(), helpers, helpers,
                                                  [this](size_t index, unsigned helper) { return Write(index, helper); });
  }

  // The archive of the index-th stored item, or false when the worker writes it itself.
  // While it waits, the progress follows the helper.
  bool Take(size_t index, WrittenArchive* out, uint64_t* shown) {
    if (!pool_) return false;
    ProgressDisplay* progress = job_.progress;
    const HelperProgress& helper = *progress_[index];
    const auto show = [&] {
      const uint64_t copied = helper.copied();
      if (progress != nullptr && copied > *shown) progress->Advance(copied - *shown);
      *shown = std::max(*shown, copied);
    };
    if (!pool_->Take(index, out, show)) return false;
    show();
    return true;
  }

 private:
  WrittenArchive Write(size_t index, unsigned helper) {
    WrittenArchive result;
    if (!buffers_[helper]) buffers_[helper].reset(new (std::nothrow) uint8_t[kLargeFileCopyBufferSize]);
    if (!buffers_[helper]) {
      result.error = err::kNotEnoughMemory;
      return result;
    }
    result.error = WriteArchive(job_, *stored_[index], first_number_ + static_cast<uint32_t>(index),
                                buffers_[helper].get(), progress_[index].get(), piece_threads_, &result.zip,
                                &result.copied);
    return result;
  }

  BackupJob& job_;
  const std::vector<BackupItem*> stored_;
  const uint32_t first_number_;
  const unsigned piece_threads_;
  std::vector<std::unique_ptr<uint8_t[]>> buffers_;         // one per helper, used by it alone
  std::vector<std::unique_ptr<HelperProgress>> progress_;   // one per stored item
  std::unique_ptr<OrderedHelpers<WrittenArchive>> pool_;    // last: joined first
};

bool IsPassedOver(const BackupItem& item) {
  return item.status == err::kItemUnchanged || IsInaccessibleKind(item.kind);
}

std::vector<BackupItem*> StoredItems(const BackupJob& job) {
  std::vector<BackupItem*> stored;
  for (BackupItem* item : job.large) {
    if (!IsPassedOver(*item)) stored.push_back(item);
  }
  return stored;
}

}  // namespace

class LargeFilesAhead {
 public:
  explicit LargeFilesAhead(std::unique_ptr<ArchiveWriters> started) : writers(std::move(started)) {}
  std::unique_ptr<ArchiveWriters> writers;
};

void LargeFilesAheadDeleter::operator()(LargeFilesAhead* ahead) const { delete ahead; }

LargeFilesAheadPtr StartLargeFilesAhead(BackupJob* job) {
  if (job->update || job->threads < 2) return nullptr;
  std::vector<BackupItem*> stored = StoredItems(*job);
  if (stored.empty()) return nullptr;
  platform::DiskSpace space;
  if (job->device->files().GetDiskFreeSpace(job->set_path, &space) != err::kOk ||
      space.free_bytes_available / 2 < job->grand_total) {
    return nullptr;
  }
  // A new set holds no archives yet: the large ones are numbered from 1, as DoLargeFileBackup numbers them.
  return LargeFilesAheadPtr(new LargeFilesAhead(std::make_unique<ArchiveWriters>(job, std::move(stored), 1, job->threads)));
}

ErrorCode DoLargeFileBackup(BackupJob* job, LargeFilesAheadPtr ahead) {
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
  std::unique_ptr<ArchiveWriters> writers;
  if (ahead) {
    writers = std::move(ahead->writers);
    ahead.reset();
  } else if (job->threads >= 2) {
    std::vector<BackupItem*> stored = StoredItems(*job);
    if (!stored.empty()) writers = std::make_unique<ArchiveWriters>(job, std::move(stored), number + 1, job->threads);
  }
  const unsigned piece_threads = PieceThreadsPerFile(*job, StoredItems(*job));
  size_t stored_index = 0;
  uint64_t passed = 0;  // sizes of skipped items not yet shown
  uint32_t skipped = 0;
  for (BackupItem* item : job->large) {
    TraceLog::log(2, u" %s (%s), size %u - ", item->path, LeafName(item->path), static_cast<uint32_t>(item->info.size));
    if (IsPassedOver(*item)) {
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
      job->progress->SetText(LeafName(item->path));
      job->progress->BeginPhase(item->info.size);
    }
    ++number;
    item->archive_id = number;
    item->own_archive = 1;
    uint64_t copied = 0;
    WrittenArchive written;
    bool by_helper = false;
    if (writers && writers->Take(stored_index, &written, &copied)) {
      by_helper = true;
      error = written.error;
      if (error == err::kDiskFull) {
        // The helpers' archives of later items may hold the space this one lacked: they
        // go, and from here on each archive is written here, in order, as without helpers.
        writers.reset();
        written = WrittenArchive{};
        by_helper = false;
        error = WriteArchive(*job, *item, number, buffer.get(), job->progress, piece_threads, &written.zip, &copied);
      }
    } else {
      error = WriteArchive(*job, *item, number, buffer.get(), job->progress, piece_threads, &written.zip, &copied);
    }
    ++stored_index;
    // A helper's archive may be complete before a stop that came while the worker named
    // the ones before it: it stops here, as the worker's own writing would have.
    if (error == err::kOk && by_helper) error = StopCodeOf(job->progress);
    if (error == err::kOk) error = CommitArchive(item, written.zip.get());
    TraceLog::logError(2, u"Copied", error);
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
  // Archives the helpers wrote past an abort are deleted unnamed.
  writers.reset();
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
