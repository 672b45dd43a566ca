/*
 * Turns each item into a tuple and lets lexicographic comparison decide, so every rule of the
 * restore order sits in the key.
 */
#include "restore/restore_order.h"

#include <algorithm>
#include <string_view>
#include <tuple>

#include "base/text.h"
#include "core/device_paths.h"
#include "project/item_kinds.h"

namespace talvo {
namespace {

constexpr std::u16string_view kFolderListDatabase = u"pmailFolders";

bool IsRegistryKind(uint32_t kind) { return (KindCategory(kind) & kCategoryRegistry) != 0; }

// The third field splits only some groups: files before registry roots in group 0, and the
// folder-list database first in groups 1 and 3.
auto OrderKey(const BackupItem& item) {
  const uint32_t kind = item.kind;
  const bool pim = KindCategory(kind) == kKindPim;
  const bool message_file = (kind & kKindMessageFile) != 0;
  const bool message_database = (kind & kKindMessageDatabase) != 0;
  // Neither, the database bit only, the file bit only, both.
  const int message_group = message_file ? (message_database ? 3 : 2) : (message_database ? 1 : 0);
  int within = 0;
  if (message_group == 0) {
    within = IsRegistryKind(kind) ? 1 : 0;
  } else if (message_database) {
    within = EqualsNoCase(LeafName(item.path), kFolderListDatabase) ? 0 : 1;
  }
  // Earlier fields outrank later ones: with the rest equal, cluster archive 7 gives (0, 7) and
  // goes before own archive 2 with (1, 2).
  return std::make_tuple(pim ? 0 : 1, message_group, within, item.own_archive != 0 ? 1 : 0, item.archive_id);
}

}  // namespace

bool RestoresBefore(const BackupItem& a, const BackupItem& b) { return OrderKey(a) < OrderKey(b); }

void SortRestoreList(std::vector<BackupItem*>* items) {
  std::stable_sort(items->begin(), items->end(),
                   [](const BackupItem* a, const BackupItem* b) { return RestoresBefore(*a, *b); });
}

}  // namespace talvo
