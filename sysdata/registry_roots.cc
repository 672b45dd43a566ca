#include "sysdata/registry_roots.h"

#include "platform/device.h"

namespace talvo {
namespace {

using platform::RegRoot;

// The preset item sizes and the nominal sizes are two separate columns on purpose: the
// item list and the analysis of device items each use their own.
constexpr RegistryRootInfo kRoots[] = {
    {RegRoot::kClassesRoot, 0x100, u"hkey_classes_root.reg", 409600, 307200, u"HKCR",
     u"HKEY_CLASSES_ROOT"},
    {RegRoot::kCurrentUser, 0x200, u"hkey_current_user.reg", 307200, 56320, u"HKCU",
     u"HKEY_CURRENT_USER"},
    {RegRoot::kLocalMachine, 0x400, u"hkey_local_machine.reg", 56320, 409600, u"HKLM",
     u"HKEY_LOCAL_MACHINE"},
    {RegRoot::kUsers, 0x800, u"hkey_users.reg", 100, 100, u"HKU", u"HKEY_USERS"},
};

}  // namespace

std::span<const RegistryRootInfo> RegistryRoots() { return kRoots; }

const RegistryRootInfo* FindRegistryRoot(uint32_t handle) {
  for (const RegistryRootInfo& info : kRoots) {
    if (static_cast<uint32_t>(info.root) == handle) return &info;
  }
  return nullptr;
}

const RegistryRootInfo& RegistryRootOf(platform::RegRoot root) {
  const RegistryRootInfo* info = FindRegistryRoot(static_cast<uint32_t>(root));
  return info ? *info : kRoots[2];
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
    if (first == err::kOk) first = error;
  }
  return first;
}

}  // namespace talvo
