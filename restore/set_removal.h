#pragma once
// Removing items from an existing backup set: an item's stored copy is taken out of its
// archive (the archive is rewritten without it, keeping its file times), or the whole
// archive goes when the item is its only entry; then the set's "project.crc" is renewed
// so that the quick integrity check still passes. Nothing on the device is touched.
//
// An archive is only changed once it is known to hold the item: an item whose recorded
// archive holds something else is reported missing (2), never deleted with it. A set
// that failed its quick check before a removal keeps its old "project.crc", so that a
// removal never makes a damaged set look intact.
//
// Threading: the thread that owns the set's view (the window thread, the command line);
// the removals are quick (one cluster rewritten per item).

#include <cstdint>
#include <string_view>

#include "base/error_code.h"
#include "project/backup_item.h"

namespace talvo {

class ProgressDisplay;
class Prompter;

inline constexpr std::u16string_view kDeleteCaption = u"Delete";
inline constexpr std::u16string_view kNothingSelected = u"Nothing selected!";
inline constexpr std::u16string_view kNothingToDelete = u"Nothing to delete.\nSelected files are NOT in backup!";
inline constexpr std::u16string_view kDeleteSelectedQuestion = u"Delete selected files from the backup set?";
inline constexpr std::u16string_view kCantDeleteFromDevice = u"Can't delete from PDA";

// Removes the stored copy of `item` (its archive number and kind of archive as the set
// walk recorded them). 0; 2 when the archive or the entry is missing; the error of
// opening, rewriting or deleting the archive (which then stays as it was). A database
// stored under the older naming of its kind is found too.
ErrorCode DeleteItemFromSet(const BackupItem& item, std::u16string_view set_path);

// The file view's "Delete": removes every selected item that is in the set (content state
// not 1), in list order, after asking `owner`. An item only in the set leaves the list;
// any other is unselected and becomes "only on the device" (states 1). The first failure
// ends the removals, leaving that item and those after it as they were; "project.crc" is
// renewed in any case. 0; 0x20000073 when nothing was to be removed or the user said No
// (`owner` null: nobody to ask, the removal goes on); the first failure's code.
ErrorCode DeleteSelectedFromSet(ItemList* items, std::u16string_view set_path, Prompter* owner);

// A report's "Delete" on one item (null: none under the cursor): asks "<path>\nDelete
// really?", removes it, marks it 0x20000068 ("NotInBackup") and renews "project.crc". A
// failure is shown as "Delete failed:" with its text and returned; 0x20000073 when there
// was nothing to do or the user said No.
ErrorCode DeleteReportItemFromSet(BackupItem* item, std::u16string_view set_path, Prompter* owner);

// Takes every stored copy of `items` (matched by path and kind, wherever they lie) out of
// the set: the change analysis in removal mode. Each item's work_count counts the copies
// removed (0: the set did not hold it). Then renews "project.crc". 0, the stop code of
// `progress`, or the first error of listing the set or rewriting an archive (the
// archives before it are done).
ErrorCode RemoveItemsFromSet(std::u16string_view set_path, ItemList* items, ProgressDisplay* progress);

// Renews "project.crc" after a removal unless the set failed its quick check before it
// (`was_intact`). 0 or the error of renewing it.
ErrorCode RenewChecksumAfterRemoval(std::u16string_view set_path, bool was_intact);

}  // namespace talvo
