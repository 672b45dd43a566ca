#include "platform/objstore/mounted_volume.h"

namespace talvo::platform {

MountedVolume::~MountedVolume() {
  if (!mounted_) return;
  (void)store_.FlushVolume(&id_);    // each change is committed already
  (void)store_.UnmountVolume(id_);   // the identifier is this object's own mount
}

ErrorCode MountedVolume::Open(std::u16string_view path, bool create) {
  path_ = std::u16string(path);
  if (path_.empty() || path_[0] != u'\\') path_.insert(path_.begin(), u'\\');
  if (path_ == store_.DefaultVolumePath()) {
    id_ = VolumeId::Default();
    return err::kOk;
  }
  if (ErrorCode e = store_.MountVolume(path_, create, &id_)) return e;
  mounted_ = true;
  return err::kOk;
}

}  // namespace talvo::platform
