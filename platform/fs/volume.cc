/*
 * Keeps account of how much a volume of limited capacity holds. The first reservation measures the
 * tree below root_fd; from then on Reserve and Release adjust the running total under usage_mutex_
 * without another walk. MeasureUsed rebuilds the total from the tree.
 */
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/fs/file_system_impl.h"

namespace talvo::platform {
namespace {

uint64_t SumTree(int dir_fd) {
  // Reopening "." gives the walk its own directory position and a descriptor that closedir may
  // close, so dir_fd stays with the caller.
  const int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return 0;
  }
  uint64_t total = 0;
  while (struct dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      total += static_cast<uint64_t>(st.st_size);
    } else if (S_ISDIR(st.st_mode)) {
      const int sub = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) {
        total += SumTree(sub);
        close(sub);
      }
    }
  }
  closedir(dir);
  return total;
}

}  // namespace

Volume::~Volume() {
  if (root_fd >= 0) close(root_fd);
}

// The caller holds usage_mutex_.
uint64_t Volume::MeasureLocked() {
  used_ = root_fd >= 0 ? SumTree(root_fd) : 0;
  usage_known_ = true;
  return used_;
}

uint64_t Volume::MeasureUsed() {
  std::lock_guard<std::mutex> lock(usage_mutex_);
  return MeasureLocked();
}

uint64_t Volume::Reserve(uint64_t growth) {
  if (capacity == 0 || growth == 0) return growth;
  std::lock_guard<std::mutex> lock(usage_mutex_);
  if (!usage_known_) MeasureLocked();
  // With capacity 100, used_ 90 and growth 25, the room is 10, so 10 is granted and used_ becomes
  // 100.
  const uint64_t room = used_ < capacity ? capacity - used_ : 0;
  const uint64_t granted = growth < room ? growth : room;
  used_ += granted;
  return granted;
}

void Volume::Release(uint64_t bytes) {
  if (capacity == 0 || bytes == 0) return;
  std::lock_guard<std::mutex> lock(usage_mutex_);
  // Before the first measurement there is no total to correct.
  if (!usage_known_) return;
  used_ = used_ > bytes ? used_ - bytes : 0;
}

}  // namespace talvo::platform
