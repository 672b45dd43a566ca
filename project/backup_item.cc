/*
 * Implements the parts of the item list and the sparse text that are not inline, with failed
 * allocations in both Add forms returned as results instead of thrown.
 */
#include "project/backup_item.h"

#include <new>

namespace talvo {

// An item's own allocation stays at 144 bytes of the heap (128 asked for), its path aside.
static_assert(sizeof(void*) != 8 || sizeof(BackupItem) <= 128, "BackupItem grew");

const std::u16string& SparseText::str() const {
  // One shared empty string lets a reference be returned even when no text is stored, and it
  // outlives every caller.
  static const std::u16string empty;
  return text_ ? *text_ : empty;
}

ErrorCode ItemList::Add(std::unique_ptr<BackupItem> item) {
  try {
    items_.push_back(std::move(item));
  } catch (const std::bad_alloc&) {
    return err::kNotEnoughMemory;
  }
  return 0;
}

BackupItem* ItemList::Add(std::u16string_view path, uint32_t kind) {
  try {
    auto item = std::make_unique<BackupItem>();
    item->path.assign(path);
    item->kind = kind;
    // Taken before the move, which leaves item null.
    BackupItem* raw = item.get();
    items_.push_back(std::move(item));
    return raw;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void ItemList::Remove(size_t index) {
  // An index past the end is ignored.
  if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

uint64_t ItemList::TotalSize() const {
  uint64_t total = 0;
  for (const auto& item : items_) total += item->info.size;
  return total;
}

}  // namespace talvo
