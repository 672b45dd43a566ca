/*
 * Visits the keys of one root in sorted path order by taking the smallest path from a sorted set
 * and adding its accepted subkeys. For each key the visitor gets VisitKey, then AcceptSubkey per
 * subkey, then KeyDone. The first error ends the walk, without KeyDone for that key.
 */
#include "sysdata/registry_key_walk.h"

#include <set>

#include "base/text.h"
#include "platform/device.h"

namespace talvo {

ErrorCode WalkRegistryRoot(platform::RegRoot root, OperationProgress* progress,
                           RegistryKeyVisitor* visitor) {
  platform::Registry& registry = platform::CurrentDevice()->registry();
  const platform::RegKey root_key = platform::RegKey::Root(root);
  // Seeded with the root's empty path. Sorting whole paths puts "\A-1" before "\A\B", which a
  // depth-first walk would not.
  std::multiset<std::u16string, LessNoCase> pending{u""};
  std::u16string name;
  while (!pending.empty()) {
    if (const ErrorCode stop = StopCodeOf(progress)) return stop;
    const std::u16string path = std::move(pending.extract(pending.begin()).value());

    platform::RegKey key = root_key;
    if (!path.empty()) {
      if (const ErrorCode error = registry.OpenKey(root_key, path, false, &key)) return error;
    }
    platform::RegKeyInfo info;
    if (const ErrorCode error = registry.QueryInfo(key, &info)) return error;
    if (const ErrorCode error = visitor->VisitKey(path, key, info)) return error;

    for (uint32_t index = 0; index < info.subkeys; ++index) {
      if (const ErrorCode error = registry.EnumKey(key, index, &name)) return error;
      std::u16string child = path + u"\\" + name;
      // A refused path is never queued, so its whole subtree is left out.
      if (!visitor->AcceptSubkey(child)) continue;
      // A path equal to one already pending goes before it.
      const auto at = pending.lower_bound(child);
      pending.insert(at, std::move(child));
    }
    visitor->KeyDone();
  }
  return err::kOk;
}

}  // namespace talvo
