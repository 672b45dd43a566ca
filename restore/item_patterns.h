#pragma once
// Naming the items of a set from the command line or a script: a device path names that
// file or folder and everything below it ("\My Documents\Personal"); a path with "*" or
// "?" is a pattern over the whole path, and also names everything below a folder it
// matches ("\My Documents\*.txt", "\My Documents\Pers*"). "/" may stand for "\"; names
// compare without regard to case. Registry roots are named by their item paths
// ("\hkey_current_user.reg").
//
// Pure and thread-safe.

#include <string>
#include <string_view>
#include <vector>

#include "project/backup_item.h"

namespace talvo {

// The pattern as it is matched: backslashes for slashes, a leading backslash, no
// trailing backslash (except the root "\").
std::u16string NormalizeItemPattern(std::u16string_view pattern);

// Whether `pattern` (normalized) names the item.
bool PatternNamesItem(std::u16string_view pattern, const BackupItem& item);

// Marks the items that any of `patterns` names as selected and the others as not; the
// number selected. An empty list selects everything. *unmatched (may be null) receives
// the patterns that named nothing.
size_t SelectItemsByPatterns(const std::vector<std::u16string>& patterns, ItemList* items,
                             std::vector<std::u16string>* unmatched);

}  // namespace talvo
