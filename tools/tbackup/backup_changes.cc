#include "tools/tbackup/backup_changes.h"

#include <algorithm>

#include "base/text.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/set_walk.h"

namespace talvo::cli {

void EarlierEntries::Read(std::u16string_view set_folder) {
  entries_.clear();
  if (set_folder.empty()) return;
  // A set that cannot be read in full only makes more items count as new.
  const ErrorCode ignored = ForEachSetEntry(
      set_folder,
      [this](const SetEntryVisit& visit) {
        entries_.push_back(Keyed{HashNoCase(visit.name), Entry{visit.info.size, visit.info.crc}});
        return err::kOk;
      },
      nullptr, false);
  (void)ignored;
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Keyed& a, const Keyed& b) { return a.name_hash < b.name_hash; });
}

const EarlierEntries::Entry* EarlierEntries::Find(std::u16string_view entry_name) const {
  const uint64_t hash = HashNoCase(entry_name);
  const auto end = std::upper_bound(entries_.begin(), entries_.end(), hash,
                                    [](uint64_t h, const Keyed& k) { return h < k.name_hash; });
  if (end == entries_.begin() || std::prev(end)->name_hash != hash) return nullptr;
  return &std::prev(end)->entry;
}

BackupChanges CompareWithEarlier(const ItemList& items, const EarlierEntries& earlier) {
  BackupChanges c;
  for (const auto& item : items) {
    c.bytes_total += item->info.size;
    if (item->status == err::kItemUnchanged) {
      ++c.unchanged;
      continue;
    }
    // Failed or aborted items count only in bytes_total, so the three counts can sum to less than
    // the number of items.
    if (item->status != err::kItemDone) continue;
    c.bytes_stored += item->info.size;
    const EarlierEntries::Entry* before = earlier.Find(EntryNameForItem(StoredKind(item->kind), item->path));
    if (before == nullptr) {
      ++c.new_items;
    } else if (before->size == item->info.size && before->crc == item->info.crc) {
      ++c.unchanged;
    } else {
      ++c.changed;
    }
  }
  return c;
}

}  // namespace talvo::cli
