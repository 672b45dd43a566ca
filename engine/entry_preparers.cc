/*
 * Picks the file items out of a job's small list, lets helper threads turn each into a finished
 * entry in memory, and hands the results to the writer. An item's position in items_ is the ticket
 * both sides share: helpers work by position, and Take finds the position in index_ by item
 * pointer. Both containers are filled before the threads start and not changed after, so they need
 * no lock.
 */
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
  // An item refused here gets no position, so Take returns false for it.
  return item.status != err::kItemUnchanged && !IsInaccessibleKind(item.kind) &&
         KindCategory(item.kind) == kKindFile;
}

// 3 helpers give a window of 12 files, at most 12 * 45000 = 540000 bytes of content.
constexpr size_t kWindowPerHelper = 4;

}  // namespace

std::unique_ptr<EntryPreparers> EntryPreparers::Start(BackupJob* job, unsigned helpers) {
  if (helpers == 0) return nullptr;
  std::unique_ptr<EntryPreparers> pool(new (std::nothrow) EntryPreparers(job));
  if (!pool) return nullptr;
  for (BackupItem* item : job->small) {
    if (!HelpersTake(*item)) continue;
    pool->index_.emplace(item, pool->items_.size());
    pool->items_.push_back(item);
  }
  // Sized before the threads start, since the helpers work on the addresses of its elements.
  pool->scratch_.resize(helpers);
  EntryPreparers* self = pool.get();
  pool->helpers_ = OrderedHelpers<Prepared>::Start(
      pool->items_.size(), helpers, kWindowPerHelper * helpers,
      [self](size_t index, unsigned helper) { return self->PrepareOne(*self->items_[index], &self->scratch_[helper]); });
  if (!pool->helpers_) return nullptr;
  return pool;
}

EntryPreparers::~EntryPreparers() = default;

bool EntryPreparers::Take(const BackupItem* item, Prepared* out) {
  const auto found = index_.find(item);
  return found != index_.end() && helpers_->Take(found->second, out);
}

EntryPreparers::Prepared EntryPreparers::PrepareOne(const BackupItem& item, Scratch* scratch) {
  Prepared result;
  if (!scratch->buffer) scratch->buffer.reset(new (std::nothrow) uint8_t[kClusterCopyBufferSize]);
  if (!scratch->buffer) {
    result.error = err::kNotEnoughMemory;
    return result;
  }
  std::unique_ptr<Deflater>* engine = &scratch->engine;
  uint8_t* buffer = scratch->buffer.get();
  const std::u16string name = EntryNameForItem(StoredKind(item.kind), item.path);
  if (name.empty()) {
    result.error = err::kInvalidParameter;
    return result;
  }
  const EntrySettings settings = EntrySettingsFor(job_.entries, item);
  std::unique_ptr<PreparedEntry> entry;
  // The engine is lent only to entries that deflate; at level 0 it stays in the scratch for a
  // later item.
  result.error = PreparedEntry::Create(name, EntryInfoFor(item), settings.password, settings.level, true,
                                       settings.aes, settings.level >= 1 ? std::move(*engine) : nullptr, &entry);
  if (result.error != err::kOk) return result;
  const ItemWork work{*job_.device, buffer, kClusterCopyBufferSize, job_.progress};
  uint64_t copied = 0;
  result.error = ItemFamilyFor(item.kind).WriteToEntry(item, entry->stream(), work, false, &copied);
  // Finish runs even after a failed write, but the write's error is the one kept.
  const ErrorCode finished = entry->Finish();
  if (result.error == err::kOk) result.error = finished;
  // Taken back before the entry leaves, so that the helper's next item can reuse it.
  if (auto used = entry->TakeDeflater()) *engine = std::move(used);
  if (result.error == err::kOk) result.entry = std::move(entry);
  return result;
}

}  // namespace talvo
