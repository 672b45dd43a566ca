/*
 * Describes the registry roots in one constant table, from which item paths, kind lookups and the
 * backup items themselves are derived.
 */
#include "project/registry_items.h"

#include "project/item_kinds.h"

namespace talvo {

// The table is built on the first call and lives until the process ends, so pointers from
// RegistryRootForKind stay valid.
const std::array<RegistryRootInfo, 4>& RegistryRoots() {
  static const std::array<RegistryRootInfo, 4> kRoots{{
      {platform::RegRoot::kClassesRoot, kKindRegClassesRoot, u"HKEY_CLASSES_ROOT", u"hkey_classes_root.reg",
       409600, 307200, u"HKCR"},
      {platform::RegRoot::kCurrentUser, kKindRegCurrentUser, u"HKEY_CURRENT_USER", u"hkey_current_user.reg",
       307200, 56320, u"HKCU"},
      {platform::RegRoot::kLocalMachine, kKindRegLocalMachine, u"HKEY_LOCAL_MACHINE", u"hkey_local_machine.reg",
       56320, 409600, u"HKLM"},
      {platform::RegRoot::kUsers, kKindRegUsers, u"HKEY_USERS", u"hkey_users.reg", 100, 100, u"HKU"},
  }};
  return kRoots;
}

const RegistryRootInfo* RegistryRootForKind(uint32_t kind) {
  for (const RegistryRootInfo& root : RegistryRoots()) {
    if (KindCategory(kind) == root.kind) return &root;
  }
  return nullptr;
}

std::u16string RegistryItemPath(const RegistryRootInfo& root) { return std::u16string(u"\\") + root.file_name; }

// When memory runs out, items appended for earlier roots stay in the list. Without sizes,
// info.size is left as Add made it; with them, HKCU gets 307200, for example.
ErrorCode AddRegistryItems(uint32_t mask, bool with_sizes, ItemList* items) {
  for (const RegistryRootInfo& root : RegistryRoots()) {
    if (!(mask & root.kind)) continue;
    BackupItem* item = items->Add(RegistryItemPath(root), root.kind);
    if (item == nullptr) return err::kNotEnoughMemory;
    item->status = err::kAborted;
    if (with_sizes) item->info.size = root.preset_size;
  }
  return 0;
}

}  // namespace talvo
