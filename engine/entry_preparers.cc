#include "engine/entry_preparers.h"

#include <new>

#include "engine/cluster_backup.h"
#include "engine/entry_settings.h"
#include "engine/item_family.h"
#include "engine/progress_display.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"

namespace talvo {
namespace {

// Files are read through the device's file system, which any thread may use; the other
// families reach services that belong to the worker.
bool HelpersTake(const BackupItem& item) {
  return item.status != err::kItemUnchanged && !IsInaccessibleKind(item.kind) &&
         KindCategory(item.kind) == kKindFile;
}

constexpr size_t kWindowPerHelper = 4;

}  // namespace

std::unique_ptr<EntryPreparers> EntryPreparers::Start(BackupJob* job, unsigned helpers) {
  if (helpers == 0) return nullptr;
  std::unique_ptr<EntryPreparers> pool(new (std::nothrow) EntryPreparers(job));
  if (!pool) return nullptr;
  for (BackupItem* item : job->small) {
    if (!HelpersTake(*item)) continue;
    pool->index_.emplace(item, pool->tasks_.size());
    pool->tasks_.emplace_back();
    pool->tasks_.back().item = item;
  }
  if (pool->tasks_.empty()) return nullptr;
  pool->window_ = kWindowPerHelper * helpers;
  for (unsigned i = 0; i < helpers; ++i) {
    std::unique_ptr<platform::WorkerThread> thread;
    EntryPreparers* self = pool.get();
    if (platform::WorkerThread::Create([self] { self->HelperBody(); }, &thread) != err::kOk) break;
    pool->helpers_.push_back(std::move(thread));
  }
  if (pool->helpers_.empty()) return nullptr;
  for (auto& thread : pool->helpers_) thread->Resume();
  return pool;
}

EntryPreparers::~EntryPreparers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  helpers_.clear();  // joins
}

bool EntryPreparers::Take(const BackupItem* item, Prepared* out) {
  const auto found = index_.find(item);
  if (found == index_.end()) return false;
  const size_t at = found->second;
  std::unique_lock<std::mutex> lock(mutex_);
  Task& task = tasks_[at];
  if (task.state == Task::State::kTaken) return false;
  if (at > writer_at_) {
    writer_at_ = at;
    changed_.notify_all();  // the window moved on
  }
  if (task.state == Task::State::kWaiting) {
    // No helper has come this far: the writer writes the item itself, and the helpers
    // go on after it.
    task.state = Task::State::kTaken;
    if (next_ <= at) next_ = at + 1;
    return false;
  }
  changed_.wait(lock, [&task] { return task.state == Task::State::kDone; });
  task.state = Task::State::kTaken;
  *out = std::move(task.result);
  return true;
}

void EntryPreparers::HelperBody() {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kClusterCopyBufferSize]);
  std::unique_ptr<Deflater> engine;
  for (;;) {
    size_t at = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || next_ >= tasks_.size() || next_ < writer_at_ + window_; });
      if (stopping_ || next_ >= tasks_.size()) return;
      at = next_++;
      tasks_[at].state = Task::State::kWorking;
    }
    Prepared result;
    if (buffer) {
      result = PrepareOne(*tasks_[at].item, &engine, buffer.get());
    } else {
      result.error = err::kNotEnoughMemory;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_[at].result = std::move(result);
      tasks_[at].state = Task::State::kDone;
    }
    changed_.notify_all();
  }
}

EntryPreparers::Prepared EntryPreparers::PrepareOne(const BackupItem& item, std::unique_ptr<Deflater>* engine,
                                                    uint8_t* buffer) {
  Prepared result;
  const std::u16string name = EntryNameForItem(StoredKind(item.kind), item.path);
  if (name.empty()) {
    result.error = err::kInvalidParameter;
    return result;
  }
  const EntrySettings settings = EntrySettingsFor(job_.entries, item);
  std::unique_ptr<PreparedEntry> entry;
  result.error = PreparedEntry::Create(name, EntryInfoFor(item), settings.password, settings.level, true,
                                       settings.aes, settings.level >= 1 ? std::move(*engine) : nullptr, &entry);
  if (result.error != err::kOk) return result;
  const ItemWork work{*job_.device, buffer, kClusterCopyBufferSize, job_.progress};
  uint64_t copied = 0;
  result.error = ItemFamilyFor(item.kind).WriteToEntry(item, entry->stream(), work, false, &copied);
  const ErrorCode finished = entry->Finish();
  if (result.error == err::kOk) result.error = finished;
  if (auto used = entry->TakeDeflater()) *engine = std::move(used);
  if (result.error == err::kOk) result.entry = std::move(entry);
  return result;
}

}  // namespace talvo
