#pragma once
// One call's use of a database volume by its path: the device's default volume is
// reached by the all-zero identifier and never mounted (its path compares exactly); any
// other volume is mounted, and flushed and unmounted again when the MountedVolume ends.
//
// Threading: the thread that made it.

#include <string>
#include <string_view>

#include "base/error_code.h"
#include "platform/objstore/object_store.h"

namespace talvo::platform {

class MountedVolume {
 public:
  explicit MountedVolume(ObjectStore& store) : store_(store) {}
  ~MountedVolume();
  MountedVolume(const MountedVolume&) = delete;
  MountedVolume& operator=(const MountedVolume&) = delete;

  // `path` without a leading backslash gets one. The store's mount errors (2 for a
  // missing volume file when `create` is false).
  [[nodiscard]] ErrorCode Open(std::u16string_view path, bool create);
  const VolumeId& id() const { return id_; }
  bool is_default() const { return id_.is_default(); }
  const std::u16string& path() const { return path_; }

 private:
  ObjectStore& store_;
  std::u16string path_;
  VolumeId id_ = VolumeId::Invalid();
  bool mounted_ = false;
};

}  // namespace talvo::platform
