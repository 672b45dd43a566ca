#pragma once
// What the file system knows of the names in folders, so that a name that is not there as
// spelled need not list the folder to learn that no other spelling of it is there either
// (the case of every new file: an archive, a temporary name). Each folder asked about is
// listed once and then followed by an inotify watch: whatever creates, renames or deletes
// a name in it, in this process or another, is in the watch's queue before it returns,
// and the queue is read before every answer. Of each name only the hash of its folded
// spelling is kept; a hash that is there means "maybe", and the caller lists the folder.
//
// Threading: every method may be called from any thread (one mutex).

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace talvo::platform {

class FolderNames {
 public:
  // Lists the host names of the folder open as `dir_fd` (O_PATH is enough); false when it
  // cannot.
  using Lister = std::function<bool(int dir_fd, std::vector<std::string>* host_names)>;

  // Null when the host gives no inotify instance: callers then list every time.
  static std::unique_ptr<FolderNames> Create(Lister lister);
  ~FolderNames();
  FolderNames(const FolderNames&) = delete;
  FolderNames& operator=(const FolderNames&) = delete;

  // False only when the folder certainly holds no name equal to `name` without regard to
  // case; true when it may (or when the folder cannot be watched or listed).
  bool MayHold(int dir_fd, std::u16string_view name);

 private:
  struct Folder {
    std::pair<dev_t, ino_t> inode;
    std::unordered_map<uint64_t, uint32_t> names;  // HashNoCase of the name -> how many
  };

  FolderNames(int fd, Lister lister) : fd_(fd), lister_(std::move(lister)) {}
  void DrainLocked();
  void ForgetAllLocked();
  static void Count(Folder* folder, const char* host_name, int step);

  const int fd_;
  const Lister lister_;
  std::mutex mutex_;
  std::unordered_map<int, Folder> folders_;             // by watch; guarded by mutex_
  std::map<std::pair<dev_t, ino_t>, int> watch_of_;     // guarded by mutex_
};

}  // namespace talvo::platform
