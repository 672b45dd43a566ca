/*
 * Finds the table row of a registry root by a linear search on its handle value, which the size
 * lookup and the lookup by root share, and flushes the four roots one by one.
 */
#include "sysdata/registry_roots.h"

#include "platform/device.h"

namespace talvo {

using platform::RegRoot;

const RegistryRootInfo* FindRegistryRoot(uint32_t handle) {
  for (const RegistryRootInfo& info : RegistryRoots()) {
    if (static_cast<uint32_t>(info.root) == handle) return &info;
  }
  return nullptr;
}

const RegistryRootInfo& RegistryRootOf(platform::RegRoot root) {
  const RegistryRootInfo* info = FindRegistryRoot(static_cast<uint32_t>(root));
  // A root without a row gets the third one, so the reference is always bound to a row.
  return info ? *info : RegistryRoots()[2];
}

uint32_t NominalRegistrySize(uint32_t handle) {
  const RegistryRootInfo* info = FindRegistryRoot(handle);
  return info ? info->nominal_size : 0;
}

ErrorCode FlushRegistryRoots() {
  platform::Registry& registry = platform::CurrentDevice()->registry();
  ErrorCode first = err::kOk;
  for (RegRoot root : {RegRoot::kLocalMachine, RegRoot::kCurrentUser, RegRoot::kClassesRoot,
                       RegRoot::kUsers}) {
    const ErrorCode error = registry.Flush(platform::RegKey::Root(root));
    // Keeps the earliest failure while the remaining roots are still flushed.
    if (first == err::kOk) first = error;
  }
  return first;
}

}  // namespace talvo
