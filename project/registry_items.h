#pragma once
// The four registry roots as backup items: one item per root, named by its capture's
// file name directly under "\" ("\hkey_local_machine.reg", entry "RL\hkey_local_machine.reg").
// Their content is the root's capture, written when the item is stored.
//
// Pure data and functions; thread-safe.

#include <array>
#include <cstdint>
#include <string>

#include "base/error_code.h"
#include "platform/win_constants.h"
#include "project/backup_item.h"

namespace talvo {

struct RegistryRootInfo {
  platform::RegRoot root;
  uint32_t kind;                 // the item kind bit
  const char16_t* name;          // "HKEY_CLASSES_ROOT", the display name
  const char16_t* file_name;     // "hkey_classes_root.reg"
  uint32_t preset_size;          // the item's size when the list is built with sizes
  uint32_t nominal_size;         // what the analysis reports before anything is read
  const char16_t* short_name;    // "HKCR", for the trace log
};

// HKCR, HKCU, HKLM, HKU: the order in which their items are created.
const std::array<RegistryRootInfo, 4>& RegistryRoots();
// The root of an item kind (its category bits), or null.
const RegistryRootInfo* RegistryRootForKind(uint32_t kind);
// "\" followed by the root's file name.
std::u16string RegistryItemPath(const RegistryRootInfo& root);

// Appends one item (status 12000) for each root whose kind bit is in `mask`, in root
// order; with sizes each gets its preset size. 0, or 8 when memory runs out.
ErrorCode AddRegistryItems(uint32_t mask, bool with_sizes, ItemList* items);

}  // namespace talvo
