#pragma once
// What verify, the differences check, the content recompare and the comparison of two
// sets share: finding the item of a stored entry, the order in which they sort their
// items, taking over what an entry records, and showing the set walk on the progress
// display.
//
// Threading: the operation's worker thread. An ItemLookup points into its list, which
// must not lose items while the lookup is used.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error_code.h"
#include "base/filetime.h"
#include "engine/progress_display.h"
#include "project/backup_item.h"
#include "project/set_walk.h"

namespace talvo {

namespace platform {
class Device;
}

// The items of a list by path (without regard to case) and stored kind. Items of an
// inaccessible folder or database are never found: nothing of theirs is in a set.
class ItemLookup {
 public:
  explicit ItemLookup(ItemList& items);
  void Add(BackupItem* item);
  BackupItem* Find(std::u16string_view path, uint32_t stored_kind) const;

 private:
  std::unordered_map<std::u16string, std::vector<BackupItem*>> by_path_;
};

// By cluster number where both items lie in clusters, else by path without regard to
// case; stable.
void SortForSetWalk(ItemList* items);

// The item takes the entry's information (attributes, time, size, CRC-32) and where it
// lies (archive number, cluster or an archive of its own).
void TakeEntryInfo(const SetEntryVisit& visit, BackupItem* item);

// A new item for an entry of the set that no item of the list stands for.
BackupItem* AddItemForEntry(ItemList* items, const SetEntryVisit& visit, std::u16string_view path,
                            uint32_t kind);

// Whether the device has what a stored entry of `kind` names at `path`: registry roots
// always; files and folders (also the PIM volume and the message store's) when the file
// system has the path; a database when its volume holds a database of its name (one of
// the second kind, ".edb", when its volume file exists).
bool DeviceHasItem(platform::Device& device, std::u16string_view path, uint32_t kind);

// The set walk's total sizes the phase bar of `progress` (may be null) the first time it
// is told; the walk advances it.
SetWalkTotalCallback ShowWalkOn(ProgressDisplay* progress);

// The device's local time now, for the elapsed time of an operation.
FileTime DeviceNow(platform::Device& device);

bool IsStopCode(ErrorCode code);

}  // namespace talvo
