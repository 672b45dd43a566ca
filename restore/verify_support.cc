/*
 * Small steps shared by operations that walk a backup set: matching an entry to a device item,
 * copying the entry's data into it, and asking the device about entries without an item. The
 * lookup is built from a loaded list and then only read during the walk. Times come from the
 * device's own clock.
 */
#include "restore/verify_support.h"

#include <algorithm>

#include "base/text.h"
#include "platform/device.h"
#include "project/item_kinds.h"
#include "sysdata/database_references.h"

namespace talvo {

// Keeps plain pointers into the list, so the items must outlive the lookup. Items added to the
// list afterwards are not found.
ItemLookup::ItemLookup(ItemList& items) {
  for (auto& item : items) Add(item.get());
}

void ItemLookup::Add(BackupItem* item) {
  // The key is in lower case, as device paths are matched without regard to case. One path can
  // stand for several kinds, hence a vector for each key.
  if (!IsInaccessibleKind(item->kind)) by_path_[ToLower(item->path)].push_back(item);
}

BackupItem* ItemLookup::Find(std::u16string_view path, uint32_t stored_kind) const {
  const auto it = by_path_.find(ToLower(path));
  if (it == by_path_.end()) return nullptr;
  for (BackupItem* item : it->second) {
    if (StoredKind(item->kind) == stored_kind) return item;
  }
  return nullptr;
}

void SortForSetWalk(ItemList* items) {
  std::stable_sort(items->begin(), items->end(), [](const auto& a, const auto& b) {
    const bool both_in_clusters = a->archive_id != 0 && b->archive_id != 0 && a->own_archive == 0 &&
                                  b->own_archive == 0;
    if (both_in_clusters && a->archive_id != b->archive_id) return a->archive_id < b->archive_id;
    return CompareNoCase(a->path, b->path) < 0;
  });
}

// Replaces the item's own size, times and CRC with those stored in the set, and notes which
// archive holds the entry.
void TakeEntryInfo(const SetEntryVisit& visit, BackupItem* item) {
  item->info.mask = visit.info.mask;
  item->info.attributes = visit.info.attributes;
  item->info.modified = visit.info.modified;
  item->info.size = visit.info.size;
  item->info.crc = visit.info.crc;
  item->archive_id = visit.archive_number;
  item->own_archive = visit.large_file_archive ? 1 : 0;
}

BackupItem* AddItemForEntry(ItemList* items, const SetEntryVisit& visit, std::u16string_view path,
                            uint32_t kind) {
  BackupItem* item = items->Add(path, kind);
  if (item == nullptr) return nullptr;
  // The item stands for the set's entry and not for a selected device item. The caller has to give
  // it a status other than kOk, or Run's final cleanup would remove it.
  item->selected = 0;
  TakeEntryInfo(visit, item);
  return item;
}

bool DeviceHasItem(platform::Device& device, std::u16string_view path, uint32_t kind) {
  const uint32_t category = KindCategory(kind);
  // Registry entries count as present without asking the device.
  if (category & kCategoryRegistry) return true;
  if (category == kKindDatabase || category == kKindDatabaseOther || category == kKindMessageDatabase) {
    const size_t at = path.rfind(u'\\');
    // Without a volume in front of the name there is nothing to look in.
    if (at == std::u16string_view::npos || at == 0) return false;
    std::u16string_view name = path.substr(at + 1);
    if (EndsWithNoCase(name, u".cedb")) {
      // Cuts the five characters of ".cedb": \cemail.vol\pmailMsgs.cedb becomes volume \cemail.vol
      // and database pmailMsgs.
      name.remove_suffix(5);
      return DatabaseExists(device, path.substr(0, at), name);
    }
    path = path.substr(0, at);  // a database of the second kind: its volume tells
  }
  if (path.size() > 1 && path.back() == u'\\') path.remove_suffix(1);
  uint32_t attributes = 0;
  return device.files().GetAttributes(path, &attributes) == err::kOk;
}

SetWalkTotalCallback ShowWalkOn(ProgressDisplay* progress) {
  if (progress == nullptr) return {};
  // `sized` lives in the callback and lets only the first total set the progress range. Later
  // calls would otherwise start the display over.
  return [progress, sized = false](uint64_t total) mutable {
    if (sized) return;
    sized = true;
    progress->BeginOperation(total);
    progress->BeginPhase(total);
  };
}

FileTime DeviceNow(platform::Device& device) { return device.clock().LocalNow(); }

bool IsStopCode(ErrorCode code) { return code == err::kAborted || code == err::kOperationAbortedByCall; }

}  // namespace talvo
