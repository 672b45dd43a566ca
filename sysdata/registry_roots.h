#pragma once
// The four registry roots as backup items: their handles, item kind bits, capture file
// names, sizes for estimates and progress, and the names shown and logged; and the flush
// of all roots at the end of a restore.
//
// Threading: the table is constant; FlushRegistryRoots may be called from any thread.

#include <cstdint>

#include "base/error_code.h"
#include "platform/win_constants.h"
#include "project/registry_items.h"

namespace talvo {

// The table of the roots (handles, item kinds, file names, sizes, names) is the item
// list's: project/registry_items.h.

// The row of a root handle value (0x80000000-0x80000003), or null for any other value.
const RegistryRootInfo* FindRegistryRoot(uint32_t handle);
const RegistryRootInfo& RegistryRootOf(platform::RegRoot root);

// The size a device item reports for a registry root before its capture is written (the
// capture's real length is known only afterwards); 0 for any other handle.
uint32_t NominalRegistrySize(uint32_t handle);

// Makes the registry durable: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT
// and HKEY_USERS in that order. All four are flushed; the first error is returned.
ErrorCode FlushRegistryRoots();

}  // namespace talvo
