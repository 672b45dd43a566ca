#pragma once
// Everything that a backup stores is a BackupItem: a file, an empty folder, a registry
// root, an object-store database, the PIM data or a message store. The items of one
// operation live in an ItemList, which owns them; an item keeps its address for as long
// as it is in the list, so views (the selection tree) may point at it.
//
// Threading: an ItemList belongs to one thread at a time (the worker of the running
// operation, or the window thread that builds a tree).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "archive/zip_entry.h"  // the info mask bits (kInfoAttributes, kInfoTime)
#include "base/filetime.h"

namespace talvo {

// What is known of an item's content; the fields of an archive entry's information, so
// that the two convert one to one. `mask` says which of attributes and time are valid.
struct ItemInfo {
  uint32_t mask = 0;
  uint32_t attributes = 0;
  FileTime modified = 0;  // last write, local
  uint64_t size = 0;      // bytes
  uint32_t crc = 0;       // CRC-32 of the content, once known
};

// Results of comparing an item with a stored copy (date state, content state).
inline constexpr uint32_t kStateOnlyOnDevice = 1;
inline constexpr uint32_t kStateDifferent = 2;
inline constexpr uint32_t kStateNewerOnDevice = 4;
inline constexpr uint32_t kStateOlderOnDevice = 8;
inline constexpr uint32_t kStateOnlyInSet = 16;
inline constexpr uint32_t kStateEqual = 32;

// A text that few items carry: one pointer until it is given.
class SparseText {
 public:
  SparseText() = default;
  SparseText(const SparseText& other) { *this = other; }
  SparseText(SparseText&&) noexcept = default;
  SparseText& operator=(const SparseText& other) {
    if (this != &other) *this = other.str();
    return *this;
  }
  SparseText& operator=(SparseText&&) noexcept = default;
  SparseText& operator=(std::u16string_view text) {
    if (text.empty()) {
      text_.reset();
    } else {
      text_ = std::make_unique<std::u16string>(text);
    }
    return *this;
  }

  const std::u16string& str() const;
  bool empty() const { return !text_; }
  operator const std::u16string&() const { return str(); }
  operator std::u16string_view() const { return str(); }

 private:
  std::unique_ptr<std::u16string> text_;  // null for the empty text
};

// The fields are ordered so that none pads (128 bytes on 64-bit hosts): a backup may hold
// tens of thousands of items.
struct BackupItem {
  std::u16string path;            // full device path; folders end with a backslash
  ItemInfo info;
  ErrorCode status = 0;           // 0x200003E8, 0x200003E9, 12000, 0x20000070 or an error
  uint32_t kind = 0;              // kind word (item_kinds.h)
  uint32_t date_state = kStateOnlyOnDevice;
  uint32_t content_state = kStateOnlyOnDevice;
  uint32_t archive_id = 0;        // archive that holds the item; 0 until stored or found
  uint32_t own_archive = 0;       // 0: in a cluster archive; else an archive of its own
  SparseText extra_name;          // used by restores; empty for backups
  // Database items: the volume they live in (all 0xFF until resolved) and their object id.
  std::array<uint8_t, 16> volume_id = MakeUnresolvedVolumeId();
  uint32_t object_id = 0;
  // Working fields of the change analysis and the restore.
  uint32_t work_count = 0;
  uint32_t work_position = 0xFFFFFFFFu;
  uint32_t selected = 0;          // 1 when the item takes part in the operation

  static constexpr std::array<uint8_t, 16> MakeUnresolvedVolumeId() {
    std::array<uint8_t, 16> id{};
    for (auto& b : id) b = 0xFF;
    return id;
  }
};

class ItemList {
 public:
  ItemList() = default;
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ItemList(ItemList&&) = default;
  ItemList& operator=(ItemList&&) = default;

  // Takes the item; 8 when memory runs out (the item is then dropped).
  ErrorCode Add(std::unique_ptr<BackupItem> item);
  // Creates an item with a path and kind and appends it; null when memory runs out.
  BackupItem* Add(std::u16string_view path, uint32_t kind);

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  BackupItem& operator[](size_t index) { return *items_[index]; }
  const BackupItem& operator[](size_t index) const { return *items_[index]; }
  // Removes and frees the item at `index`.
  void Remove(size_t index);
  // Removes and frees every item for which `drop` is true, keeping the order of the rest.
  template <typename Predicate>
  void RemoveIf(Predicate drop) {
    std::erase_if(items_, [&](const std::unique_ptr<BackupItem>& p) { return drop(*p); });
  }
  void Clear() { items_.clear(); }

  // The sum of the items' sizes.
  uint64_t TotalSize() const;

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::unique_ptr<BackupItem>> items_;
};

}  // namespace talvo
