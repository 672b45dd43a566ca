#pragma once
// The walk over the keys of a registry root that both the capture and the collection of
// the live registry make: keys are visited in ascending order of their whole paths
// (compared without regard to case), not depth first. Paths still to visit are kept
// sorted; a key's subkeys are inserted among them, and since every subkey path sorts
// after its key's path, the next path taken is always the smallest one left.
//
// Threading: runs on the calling thread; keys need not be closed (the device's keys hold
// no resource).

#include <string>

#include "base/error_code.h"
#include "platform/registry/registry.h"
#include "core/operation_progress.h"

namespace talvo {

class RegistryKeyVisitor {
 public:
  virtual ~RegistryKeyVisitor() = default;
  // A key of the walk, opened for reading, with its counts; an error ends the walk.
  virtual ErrorCode VisitKey(const std::u16string& path, const platform::RegKey& key,
                             const platform::RegKeyInfo& info) = 0;
  // A subkey of the key just visited; true to visit it (and walk below it) later.
  virtual bool AcceptSubkey(const std::u16string& path) = 0;
  // The key and its subkeys are done.
  virtual void KeyDone() {}
};

// Walks `root` of the current device, the root itself ("") first. Before each key the
// stop code of `progress` (may be null) is read; a non-zero code ends the walk with it.
// A key that cannot be opened, counted or enumerated ends the walk with that error.
ErrorCode WalkRegistryRoot(platform::RegRoot root, OperationProgress* progress,
                           RegistryKeyVisitor* visitor);

}  // namespace talvo
