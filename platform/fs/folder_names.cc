#include "platform/fs/folder_names.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/text.h"

namespace talvo::platform {
namespace {

// Folders followed at once; past that all are dropped and followed anew as they are asked
// about (a backup works in one or two folders at a time).
constexpr size_t kMaxFolders = 64;

constexpr uint32_t kWatchMask = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_ONLYDIR;

}  // namespace

std::unique_ptr<FolderNames> FolderNames::Create(Lister lister) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::unique_ptr<FolderNames>(new FolderNames(fd, std::move(lister)));
}

FolderNames::~FolderNames() { close(fd_); }

void FolderNames::Count(Folder* folder, const char* host_name, int step) {
  std::u16string name;
  // A host name that is not UTF-8 never matches a device path.
  if (!Utf8ToUtf16(host_name, &name)) return;
  const uint64_t hash = HashNoCase(name);
  if (step > 0) {
    ++folder->names[hash];
    return;
  }
  const auto it = folder->names.find(hash);
  if (it == folder->names.end()) return;
  if (--it->second == 0) folder->names.erase(it);
}

void FolderNames::ForgetAllLocked() {
  for (const auto& [wd, folder] : folders_) inotify_rm_watch(fd_, wd);
  folders_.clear();
  watch_of_.clear();
}

void FolderNames::DrainLocked() {
  alignas(struct inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      // The queue cannot be read: nothing known can be trusted any more.
      ForgetAllLocked();
      return;
    }
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      struct inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        ForgetAllLocked();
        continue;
      }
      const auto it = folders_.find(event.wd);
      if (it == folders_.end()) continue;
      if (event.mask & (IN_IGNORED | IN_DELETE_SELF)) {
        watch_of_.erase(it->second.inode);
        folders_.erase(it);
        if (!(event.mask & IN_IGNORED)) inotify_rm_watch(fd_, event.wd);
        continue;
      }
      if (event.len == 0) continue;
      if (event.mask & (IN_CREATE | IN_MOVED_TO)) Count(&it->second, name, 1);
      if (event.mask & (IN_DELETE | IN_MOVED_FROM)) Count(&it->second, name, -1);
    }
  }
}

bool FolderNames::MayHold(int dir_fd, std::u16string_view name) {
  struct stat st {};
  if (fstat(dir_fd, &st) != 0 || !S_ISDIR(st.st_mode)) return true;
  const std::pair<dev_t, ino_t> inode{st.st_dev, st.st_ino};
  const uint64_t hash = HashNoCase(name);
  std::lock_guard<std::mutex> lock(mutex_);
  DrainLocked();
  auto known = watch_of_.find(inode);
  if (known == watch_of_.end()) {
    if (folders_.size() >= kMaxFolders) ForgetAllLocked();
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", dir_fd);
    // Watched before it is listed: a name made in between is counted twice at worst,
    // which only sends a later lookup to the listing.
    const int wd = inotify_add_watch(fd_, path, kWatchMask);
    if (wd < 0) return true;
    std::vector<std::string> host_names;
    if (!lister_(dir_fd, &host_names)) {
      inotify_rm_watch(fd_, wd);
      return true;
    }
    // The host hands out one watch per folder: a watch known under another identity
    // (the same folder seen through another mount) is taken over.
    if (const auto old = folders_.find(wd); old != folders_.end()) watch_of_.erase(old->second.inode);
    Folder& folder = folders_[wd];
    folder.inode = inode;
    folder.names.clear();
    for (const std::string& host_name : host_names) Count(&folder, host_name.c_str(), 1);
    known = watch_of_.emplace(inode, wd).first;
    DrainLocked();
    known = watch_of_.find(inode);
    if (known == watch_of_.end()) return true;
  }
  const auto folder = folders_.find(known->second);
  if (folder == folders_.end()) return true;
  return folder->second.names.count(hash) != 0;
}

}  // namespace talvo::platform
