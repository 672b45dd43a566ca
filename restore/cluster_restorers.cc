#include "restore/cluster_restorers.h"

#include <algorithm>
#include <limits>
#include <new>
#include <unordered_set>

#include "archive/zip_archive.h"
#include "base/text.h"
#include "engine/item_family.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/set_archives.h"
#include "restore/helper_progress.h"
#include "restore/restore_item.h"

namespace talvo {
namespace {

constexpr size_t kCopyBufferSize = 65536;
// Archives a helper may be ahead of the worker.
constexpr size_t kTasksAheadPerHelper = 4;
constexpr size_t kNoTask = std::numeric_limits<size_t>::max();

bool IsCancel(ErrorCode e) { return e == err::kAborted || e == err::kOperationAbortedByCall; }

// Files and folders are written through the device's file system, which any thread may
// use; the other families reach services that belong to the worker.
bool RestoredOnHelpers(const BackupItem& item) {
  const uint32_t category = KindCategory(item.kind);
  return category == kKindFile || category == kKindFolder;
}

// The path a file or folder item writes, for finding two items that write the same one.
std::u16string PathKey(const BackupItem& item) {
  std::u16string key = ToLower(item.path);
  if (key.size() > 1 && key.back() == u'\\') key.pop_back();
  return key;
}

// Which archive of the set holds the item: a cluster or a large-file archive, by number.
uint64_t ArchiveKey(const BackupItem& item) {
  return (uint64_t{item.own_archive != 0 ? 1u : 0u} << 32) | item.archive_id;
}

}  // namespace

std::unique_ptr<ClusterRestorers> ClusterRestorers::Start(const std::vector<BackupItem*>& list,
                                                          const Settings& settings, unsigned helpers) {
  if (helpers == 0 || list.empty()) return nullptr;
  std::unique_ptr<ClusterRestorers> pool(new (std::nothrow) ClusterRestorers(list, settings));
  if (!pool) return nullptr;

  // An archive is opened by one thread at a time (without sharing), so helpers take only
  // archives whose items all are theirs and follow each other in the list: the worker
  // never needs one that a helper may have open. Two items that write one path keep the
  // order of their writes only on one thread.
  std::unordered_set<std::u16string> seen, twice;
  for (const BackupItem* item : list) {
    if (!RestoredOnHelpers(*item)) continue;
    std::u16string key = PathKey(*item);
    if (!seen.insert(key).second) twice.insert(std::move(key));
  }
  std::unordered_set<uint64_t> workers, started;
  for (size_t i = 0; i < list.size(); ++i) {
    const BackupItem& item = *list[i];
    const uint64_t archive = ArchiveKey(item);
    if (!RestoredOnHelpers(item) || twice.count(PathKey(item)) != 0) workers.insert(archive);
    const bool continues = i > 0 && ArchiveKey(*list[i - 1]) == archive;
    if (!continues && !started.insert(archive).second) workers.insert(archive);  // its items are apart
  }
  pool->task_of_.assign(list.size(), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    const uint64_t archive = ArchiveKey(*list[i]);
    if (workers.count(archive) != 0) continue;
    if (i > 0 && pool->task_of_[i - 1] != 0 && ArchiveKey(*list[i - 1]) == archive) {
      ++pool->tasks_.back().count;
    } else {
      pool->tasks_.push_back(Task{i, 1});
    }
    pool->task_of_[i] = pool->tasks_.size();
  }
  if (pool->tasks_.empty()) return nullptr;

  for (unsigned i = 0; i < helpers; ++i) {
    pool->buffers_.emplace_back(new (std::nothrow) uint8_t[kCopyBufferSize]);
    if (!pool->buffers_.back()) return nullptr;
  }
  pool->written_.reset(new (std::nothrow) std::atomic<uint64_t>[pool->tasks_.size()]);
  if (!pool->written_) return nullptr;
  for (size_t i = 0; i < pool->tasks_.size(); ++i) pool->written_[i].store(0, std::memory_order_relaxed);
  ClusterRestorers* self = pool.get();
  pool->taken_task_ = kNoTask;
  pool->helpers_ = OrderedHelpers<TaskOutcome>::Start(
      pool->tasks_.size(), helpers, kTasksAheadPerHelper * helpers, [self](size_t index, unsigned helper) {
        return self->RestoreTask(self->tasks_[index], self->buffers_[helper].get(), &self->written_[index]);
      });
  if (!pool->helpers_) return nullptr;
  return pool;
}

ClusterRestorers::~ClusterRestorers() = default;

bool ClusterRestorers::Take(size_t index, Outcome* out) {
  if (index >= task_of_.size() || task_of_[index] == 0) return false;
  const size_t task = task_of_[index] - 1;
  if (task != taken_task_) {
    taken_.items.clear();
    taken_task_ = task;
    shown_ = credited_ = 0;
    taken_ok_ = helpers_->Take(task, &taken_, [this, task] {
      // A large file takes a while: the bar moves with what its helper has written.
      const uint64_t written = written_[task].load(std::memory_order_relaxed);
      if (written > shown_) AdvanceProgress(settings_.progress, written - shown_);
      shown_ = std::max(shown_, written);
    });
  }
  const size_t at = index - tasks_[task].first;
  if (!taken_ok_ || at >= taken_.items.size()) return false;
  *out = taken_.items[at];
  out->shown = std::min(shown_ - credited_, list_[index]->info.size);
  credited_ += out->shown;
  return true;
}

void ClusterRestorers::Stop() { helpers_->Stop(); }

ClusterRestorers::TaskOutcome ClusterRestorers::RestoreTask(const Task& task, uint8_t* buffer,
                                                           std::atomic<uint64_t>* written) {
  TaskOutcome result;
  HelperProgress progress(settings_.progress, written);
  if (StopCodeOf(&progress) != err::kOk) return result;  // the worker meets the stop itself
  const BackupItem& first = *list_[task.first];
  std::unique_ptr<ZipArchive> archive;
  const ErrorCode opened = CreateZip(ArchivePath(first, *settings_.set_path), false, &archive);
  for (size_t i = 0; i < task.count; ++i) {
    const BackupItem& item = *list_[task.first + i];
    Outcome outcome;
    if (opened != err::kOk) {
      outcome.error = opened;
      outcome.archive_failed = true;
    } else {
      if (i > 0 && StopCodeOf(&progress) != err::kOk) break;
      ZipEntryStream* entry = nullptr;
      outcome.error = archive->OpenEntry(EntryNameForItem(item.kind, item.path), *settings_.password, &entry);
      if (outcome.error == err::kOk) {
        const ItemWork work{*settings_.device, buffer, kCopyBufferSize, &progress};
        outcome.error = RestoreItem(item, entry, work, &outcome.reset_needed, nullptr, settings_.reprotect);
        const ErrorCode closed = archive->CloseEntry(entry);
        if (outcome.error == err::kOk) outcome.error = closed;
      }
    }
    result.items.push_back(outcome);
    if (IsCancel(outcome.error)) break;
  }
  if (archive != nullptr) (void)archive->Close();  // read only: nothing to lose
  return result;
}

}  // namespace talvo
