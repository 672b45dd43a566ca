/*
 * Sorts the items of a finished backup into new, changed and unchanged by looking each stored one
 * up in an earlier set. EarlierEntries must be filled before the backup writes, since an update
 * alters the very set it reads.
 */
#include "tools/tbackup/backup_changes.h"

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
        // A name met twice keeps the later entry's size and CRC.
        entries_[std::u16string(visit.name)] = Entry{visit.info.size, visit.info.crc};
        return err::kOk;
      },
      nullptr, false);
  (void)ignored;
}

const EarlierEntries::Entry* EarlierEntries::Find(std::u16string_view entry_name) const {
  const auto it = entries_.find(entry_name);
  return it == entries_.end() ? nullptr : &it->second;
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
