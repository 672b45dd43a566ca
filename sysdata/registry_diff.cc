#include "sysdata/registry_diff.h"

#include "project/registry_items.h"

namespace talvo {

RegistryDiff::RegistryDiff() {
  for (size_t i = 0; i < sections.size(); ++i) {
    sections[i].root = RegistryRoots()[i].root;
    sections[i].name = RegistryRoots()[i].name;
  }
}

// The sections lie in the order of the root handles (0x80000000 to 0x80000003).
RegistryDiffSection& RegistryDiff::Section(platform::RegRoot root) {
  return sections[static_cast<uint32_t>(root) & 3u];
}

const RegistryDiffSection& RegistryDiff::Section(platform::RegRoot root) const {
  return sections[static_cast<uint32_t>(root) & 3u];
}

}  // namespace talvo
