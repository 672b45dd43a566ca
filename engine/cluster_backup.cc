#include "engine/cluster_backup.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include "archive/zip_archive.h"
#include "archive/zip_format.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "core/trace_log.h"
#include "engine/archive_commit_hook.h"
#include "engine/archive_committer.h"
#include "engine/change_analysis.h"
#include "engine/clusters_ahead.h"
#include "engine/entry_preparers.h"
#include "engine/item_family.h"
#include "engine/progress_display.h"
#include "platform/device.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/set_archives.h"

namespace talvo {
namespace {

bool IsNotDoneOrStored(ErrorCode status) {
  return status == err::kItemDone || status == err::kAborted || status == err::kOperationAbortedByCall;
}

bool IsAbortCode(ErrorCode code) { return code == err::kAborted || code == err::kOperationAbortedByCall; }

// The phase bar moves in steps of a twentieth of the phase.
class SteppedProgress {
 public:
  SteppedProgress(ProgressDisplay* progress, uint64_t total) : progress_(progress), step_(total / 20) {}
  ~SteppedProgress() { Flush(); }
  void Count(uint64_t bytes) {
    pending_ += bytes;
    if (pending_ > step_) Flush();
  }
  void Flush() {
    if (progress_ != nullptr && pending_ > 0) progress_->Advance(pending_);
    pending_ = 0;
  }

 private:
  ProgressDisplay* progress_;
  uint64_t step_;
  uint64_t pending_ = 0;
};

// The bytes the last entry of the archive occupies before the central directory.
uint64_t StoredBytesOfLastEntry(const ZipArchive& archive) {
  if (archive.entry_count() == 0) return 0;
  const ZipEntry& e = archive.entry(archive.entry_count() - 1);
  std::string name;
  (void)EntryNameToUtf8(e.name, &name);  // a stored name converted before; only its length counts
  uint64_t bytes = kLocalHeaderSize + name.size() + e.compressed_size;
  if (e.aes()) {
    bytes += kAesExtraFieldSize;
  } else if (e.encrypted()) {
    bytes += kDataDescriptorSize;
  }
  return bytes;
}

// Flushing archives is mostly waiting for the medium; a few threads at once suffice.
constexpr unsigned kCommitThreads = 8;
// Clusters created ahead of the walk: enough to cover a slow creation, few enough to hold
// little memory (each has its write buffer) and few temporary names.
constexpr size_t kClustersCreatedAhead = 4;

// How many clusters to create ahead: about what the sizes of the items to store fill (the
// walk creates any further ones itself), so that an update that stores little creates
// few it does not use, and one that stores nothing none.
uint32_t ClustersToCreate(const std::vector<BackupItem*>& list) {
  uint64_t bytes = 0;
  bool any = false;
  for (const BackupItem* item : list) {
    if (item->status == err::kItemUnchanged || IsInaccessibleKind(item->kind)) continue;
    bytes += item->info.size;
    any = true;
  }
  return any ? static_cast<uint32_t>(std::min<uint64_t>(bytes / kClusterFillLimit + 1, 1u << 20)) : 0;
}

class ClusterWalk {
 public:
  // `list`: the items to walk (the job's small list, or items to write again), which the
  // walk shortens by the items that fail. `preparers`, `committer` and `ahead` (creating
  // the clusters from highest + 1 on) may be null.
  ClusterWalk(BackupJob* job, std::vector<BackupItem*>* list, uint8_t* buffer, uint32_t highest,
              EntryPreparers* preparers, ArchiveCommitter* committer, ClustersAhead* ahead)
      : job_(*job), list_(*list), buffer_(buffer), number_(highest), progress_(job->progress, job->small_total),
        preparers_(preparers), committer_(committer), ahead_(ahead) {}

  ErrorCode Run();
  size_t first_index() const { return first_; }
  uint32_t number() const { return number_; }
  // Takes in what the committer reports of the clusters handed to it: the items of a
  // cluster deleted because of a stop are not done; of a cluster that could not be made
  // durable or named, the last item keeps the error and the others go into *again, to be
  // written into new clusters. The result is the stop code when there was a stop.
  ErrorCode Settle(const std::vector<ErrorCode>& outcomes, std::vector<BackupItem*>* again);

 private:
  ErrorCode WriteItem(BackupItem* item);
  // The entry a helper wrote for the item, if one did: *error is what writing it met.
  const PreparedEntry* PreparedFor(const BackupItem* item, ErrorCode* error);
  // Completes (or, with an error, discards) the open cluster; false when the cluster
  // was lost, in which case the walk has been set back to the cluster's first item.
  bool CloseCluster(ErrorCode error);
  void Discard(ErrorCode error, bool item_at_current_failed);
  void ItemDone(const BackupItem& item) {
    if (job_.progress != nullptr) job_.progress->ItemDone(item.path, item.status);
  }

  // A cluster handed to the committer.
  struct Submitted {
    std::vector<BackupItem*> items;  // the items it holds, in list order
    std::u16string path;
  };

  BackupJob& job_;
  std::vector<BackupItem*>& list_;
  uint8_t* buffer_;
  uint32_t number_;  // of the last cluster begun
  SteppedProgress progress_;
  std::unique_ptr<ZipArchive> cluster_;
  uint64_t cluster_bytes_ = 0;
  size_t index_ = 0;   // i: the item being looked at
  size_t first_ = 0;   // f: the open cluster's first item
  ErrorCode walk_error_ = err::kOk;
  EntryPreparers* preparers_;  // null: every entry is written here
  ArchiveCommitter* committer_;  // null: every cluster is committed here
  ClustersAhead* ahead_;  // null: every cluster is created here
  std::vector<Submitted> submitted_;
  // The prepared entries of the open cluster, kept until it is committed: a lost cluster
  // writes them again into the next one.
  std::unordered_map<const BackupItem*, std::unique_ptr<PreparedEntry>> held_;
};

const PreparedEntry* ClusterWalk::PreparedFor(const BackupItem* item, ErrorCode* error) {
  *error = err::kOk;
  const auto held = held_.find(item);
  if (held != held_.end()) return held->second.get();
  EntryPreparers::Prepared prepared;
  if (preparers_ == nullptr || !preparers_->Take(item, &prepared)) return nullptr;
  *error = prepared.error;
  if (prepared.error != err::kOk) return nullptr;
  return held_.emplace(item, std::move(prepared.entry)).first->second.get();
}

ErrorCode ClusterWalk::WriteItem(BackupItem* item) {
  ErrorCode prepared_error = err::kOk;
  if (const PreparedEntry* prepared = PreparedFor(item, &prepared_error)) {
    const ErrorCode error = cluster_->AddPreparedEntry(*prepared);
    if (error != err::kOk) return error;
    item->info.crc = prepared->entry().crc;
    cluster_bytes_ += StoredBytesOfLastEntry(*cluster_);
    return err::kOk;
  }
  if (prepared_error != err::kOk) return prepared_error;
  const std::u16string name = EntryNameForItem(StoredKind(item->kind), item->path);
  if (name.empty()) return err::kInvalidParameter;
  const EntrySettings settings = EntrySettingsFor(job_.entries, *item);
  ZipEntryStream* stream = nullptr;
  ErrorCode error = cluster_->AddEntry(name, EntryInfoFor(*item), settings.password, settings.level, true,
                                       settings.aes, &stream);
  if (error != err::kOk) return error;
  const ItemWork work{*job_.device, buffer_, kClusterCopyBufferSize, job_.progress};
  uint64_t copied = 0;
  error = ItemFamilyFor(item->kind).WriteToEntry(*item, stream, work, false, &copied);
  const uint32_t crc = stream->crc();
  const ErrorCode closed = cluster_->CloseEntry(stream);
  if (error == err::kOk) error = closed;
  if (error != err::kOk) return error;
  item->info.crc = crc;
  cluster_bytes_ += StoredBytesOfLastEntry(*cluster_);
  return err::kOk;
}

void ClusterWalk::Discard(ErrorCode error, bool item_at_current_failed) {
  std::vector<BackupItem*>& list = list_;
  // Something leaves the list on every loss, so that the walk always ends: the item that
  // failed, or, when completing the cluster failed, the last item written into it (the
  // item waiting for the next cluster has done nothing wrong and stays).
  size_t leaving = list.size();
  if (item_at_current_failed) {
    leaving = index_;
  } else {
    for (size_t k = std::min(index_, list.size()); k-- > first_;) {
      if (list[k]->status == err::kItemDone && list[k]->archive_id == number_ && list[k]->own_archive == 0) {
        leaving = k;
        break;
      }
    }
  }
  for (size_t k = first_; k < index_ && k < list.size(); ++k) {
    if (IsNotDoneOrStored(list[k]->status)) list[k]->status = err::kAborted;
  }
  if (leaving < list.size()) {
    if (!item_at_current_failed) {
      list[leaving]->status = error;
      ItemDone(*list[leaving]);
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(leaving));
  }
  index_ = first_;
}

bool ClusterWalk::CloseCluster(ErrorCode error) {
  const size_t entries = cluster_->entry_count();
  const std::u16string path = cluster_->path();
  std::unique_ptr<UnnamedArchive> unnamed;
  const bool deferred = committer_ != nullptr && error == err::kOk;
  const ErrorCode result =
      deferred ? FinishNewZip(std::move(cluster_), &unnamed) : DestroyZip(std::move(cluster_), error != err::kOk);
  cluster_bytes_ = 0;
  if (error == err::kOk && result == err::kOk) {
    held_.clear();
    job_.files_stored += static_cast<uint32_t>(entries);
    if (!unnamed) {
      ReportArchiveCommitted(path);
      return true;
    }
    Submitted submitted{{}, path};
    for (size_t k = first_; k < index_ && k < list_.size(); ++k) {
      BackupItem* item = list_[k];
      if (item->status == err::kItemDone && item->archive_id == number_ && item->own_archive == 0) {
        submitted.items.push_back(item);
      }
    }
    submitted_.push_back(std::move(submitted));
    committer_->Submit(std::move(unnamed));
    return true;
  }
  if (error == err::kOk) TraceLog::log(0, u"Cluster %s lost -> ERR 0x%x\n", path, result);
  Discard(error != err::kOk ? error : result, error != err::kOk);
  return false;
}

ErrorCode ClusterWalk::Settle(const std::vector<ErrorCode>& outcomes, std::vector<BackupItem*>* again) {
  ErrorCode stop = err::kOk;
  for (size_t i = 0; i < submitted_.size(); ++i) {
    const ErrorCode outcome = i < outcomes.size() ? outcomes[i] : err::kAborted;
    if (outcome == err::kOk) continue;
    std::vector<BackupItem*>& items = submitted_[i].items;
    job_.files_stored -= static_cast<uint32_t>(std::min<size_t>(job_.files_stored, items.size()));
    if (IsAbortCode(outcome)) {
      if (stop == err::kOk) stop = outcome;
      for (BackupItem* item : items) item->status = err::kAborted;
      continue;
    }
    TraceLog::log(0, u"Cluster %s lost -> ERR 0x%x\n", submitted_[i].path, outcome);
    if (items.empty()) continue;
    // As when committing fails at once: the last item leaves with the error, the others
    // are written again.
    items.back()->status = outcome;
    ItemDone(*items.back());
    for (size_t k = 0; k + 1 < items.size(); ++k) {
      items[k]->status = err::kAborted;
      again->push_back(items[k]);
    }
  }
  submitted_.clear();
  return stop;
}

ErrorCode ClusterWalk::Run() {
  std::vector<BackupItem*>& list = list_;
  for (;;) {
    while (index_ < list.size()) {
      BackupItem* item = list[index_];
      TraceLog::log(2, u" %s (%s), size %u - ", item->path, LeafName(item->path),
                    static_cast<uint32_t>(item->info.size));
      if (item->status == err::kItemUnchanged || IsInaccessibleKind(item->kind)) {
        progress_.Count(item->info.size);
        TraceLog::log(2, u"up to date\n");
        ItemDone(*item);
        ++index_;
        continue;
      }
      if (cluster_ && cluster_bytes_ + item->info.size > kClusterFillLimit) {
        TraceLog::log(2, u"need new cluster\n");
        CloseCluster(err::kOk);
        continue;
      }
      if (!cluster_) {
        ++number_;
        first_ = index_;
        ErrorCode error = err::kOk;
        if (ahead_ == nullptr || !ahead_->Take(number_, &cluster_, &error)) {
          error = CreateZip(ArchivePath(job_.set_path, number_, false), true, &cluster_);
        }
        if (error != err::kOk) {
          walk_error_ = error;
          return walk_error_;
        }
      }
      TraceLog::log(2, u"cluster %08x - ", number_);
      item->status = err::kItemDone;
      item->archive_id = number_;
      item->own_archive = 0;
      ErrorCode error = WriteItem(item);
      progress_.Count(item->info.size);
      if (error == err::kOk) error = StopCodeOf(job_.progress);
      if (error == err::kOk) {
        TraceLog::logError(2, u"Done", err::kOk);
        ItemDone(*item);
        ++index_;
        continue;
      }
      TraceLog::logError(0, item->path, error);
      item->status = error;
      ItemDone(*item);
      CloseCluster(error);
      if (IsAbortCode(error)) {
        walk_error_ = error;
        return walk_error_;
      }
    }
    // The end of the list; a last cluster that is lost sends the walk back to its items.
    if (!cluster_ || CloseCluster(err::kOk)) return walk_error_;
  }
}

}  // namespace

ErrorCode DoClusterBackup(BackupJob* job) {
  TraceLog::log(1, u"DoClusterBackup\n");
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kClusterCopyBufferSize]);
  if (!buffer) {
    TraceLog::logError(0, u"DoClusterBackup", err::kNotEnoughMemory);
    return err::kNotEnoughMemory;  // nothing stored: the items stay not done
  }
  uint32_t highest = 0;
  if (job->update) {
    if (job->progress) job->progress->SetText(u"Analyzing...changes");
    const ErrorCode error = AnalyzeClusters(job, buffer.get(), kClusterCopyBufferSize, &highest);
    if (error != err::kOk) {
      TraceLog::logError(0, u"DoClusterBackup", error);
      return error;
    }
  }
  platform::FileSystem& files = platform::CurrentDevice()->files();
  const std::u16string folder = JoinPath(job->set_path, kClusterFolderName);
  (void)files.CreateDirectory(folder);  // it may exist; a real failure shows when a cluster is created
  if (job->progress) {
    job->progress->SetText(u"Small files");
    job->progress->BeginPhase(job->small_total);
  }
  ErrorCode error = err::kOk;
  {
    // Helpers stop (and are joined) before the walk's results are looked at.
    const unsigned helpers = job->threads >= 2 ? job->threads : 0;
    std::unique_ptr<EntryPreparers> preparers = EntryPreparers::Start(job, helpers);
    std::unique_ptr<ArchiveCommitter> committer =
        ArchiveCommitter::Start(std::min(helpers, kCommitThreads), job->progress);
    std::unique_ptr<ClustersAhead> ahead =
        helpers > 0 ? ClustersAhead::Start(job->set_path, highest + 1, ClustersToCreate(job->small), kClustersCreatedAhead)
                    : nullptr;
    ClusterWalk walk(job, &job->small, buffer.get(), highest, preparers.get(), committer.get(), ahead.get());
    error = walk.Run();
    ahead.reset();  // what the walk did not take is deleted
    preparers.reset();
    std::vector<BackupItem*> again;
    if (committer) {
      const ErrorCode stop = walk.Settle(committer->Finish(), &again);
      if (error == err::kOk) error = stop;
    }
    // The report shows why the walk ended on the item where the lost cluster began.
    const size_t first = walk.first_index();
    if (error != err::kOk && first < job->small.size() && IsNotDoneOrStored(job->small[first]->status)) {
      job->small[first]->status = error;
    }
    if (error == err::kOk && !again.empty()) {
      ClusterWalk retry(job, &again, buffer.get(), walk.number(), nullptr, nullptr, nullptr);
      error = retry.Run();
      const size_t retry_first = retry.first_index();
      if (error != err::kOk && retry_first < again.size() && IsNotDoneOrStored(again[retry_first]->status)) {
        again[retry_first]->status = error;
      }
    }
  }
  buffer.reset();
  (void)files.RemoveDirectory(folder);  // only when empty
  if (error != err::kOk) {
    TraceLog::logError(0, u"DoClusterBackup", error);
  } else {
    TraceLog::logError(1, u"DoClusterBackup", err::kOk);
  }
  return error;
}

}  // namespace talvo
