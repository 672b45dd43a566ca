#include "platform/config/config_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talvo::platform {

std::unique_ptr<ConfigWatch> ConfigWatch::Start(const std::string& folder, const std::string& file_name) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  // Creation alone is left out: a file just created is still empty, and the close after
  // its writing follows.
  const uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_ONLYDIR;
  if (inotify_add_watch(fd, folder.c_str(), mask) < 0) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<ConfigWatch>(new ConfigWatch(fd, file_name));
}

ConfigWatch::~ConfigWatch() { close(fd_); }

bool ConfigWatch::MayHaveChanged() {
  if (blind_.load(std::memory_order_relaxed)) return true;
  alignas(struct inotify_event) char buffer[4096];
  bool changed = false;
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return changed;  // the queue is empty
    }
    if (n <= 0) {
      blind_.store(true, std::memory_order_relaxed);
      return true;
    }
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      struct inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      if ((event.mask & IN_Q_OVERFLOW) != 0) changed = true;
      // The folder went away, and the watch with it: from now on nobody can tell.
      if ((event.mask & IN_IGNORED) != 0) blind_.store(true, std::memory_order_relaxed);
      if ((event.mask & IN_IGNORED) != 0) changed = true;
      if (event.len > 0 && file_name_ == name) changed = true;
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
}

}  // namespace talvo::platform
