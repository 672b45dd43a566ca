#pragma once
// Internals of the emulated file system shared by file_system.cc, file.cc and volume.cc.

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "platform/fs/file_system.h"
#include "platform/fs/host_fs.h"

namespace talvo::platform {

class Device;

// One volume: the object store or an inserted card, rooted at a host folder.
struct Volume {
  std::u16string card_name;  // empty for the object store
  std::string host_root;
  int root_fd = -1;          // O_PATH descriptor of host_root
  uint64_t capacity = 0;     // 0: only the host limits it

  ~Volume();
  // Capacity accounting for volumes with a capacity: how many of `growth` new bytes fit
  // (all of them when there is no capacity); the bytes that fit are counted as used.
  uint64_t Reserve(uint64_t growth);
  void Release(uint64_t bytes);
  // Sums the sizes of every file below the root and makes that the used figure.
  uint64_t MeasureUsed();

 private:
  std::mutex usage_mutex_;
  bool usage_known_ = false;  // guarded by usage_mutex_
  uint64_t used_ = 0;         // guarded by usage_mutex_
  uint64_t MeasureLocked();
};

// Where a device path leads.
struct ResolvedPath {
  std::shared_ptr<Volume> volume;
  std::vector<std::string> parts;  // host names below the volume root, as found
  bool exists = false;
  bool parent_exists = false;
  bool is_card_root = false;  // "\Storage Card" itself
  struct stat st {};          // valid when exists
  // The file itself, opened with the flags Resolve was given, when it was found as spelled
  // and is a regular file; the taker owns it (release) or it is closed with this.
  int opened_fd = -1;

  ResolvedPath() = default;
  ResolvedPath(const ResolvedPath&) = delete;
  ResolvedPath& operator=(const ResolvedPath&) = delete;
  ~ResolvedPath();
  int release_opened() {
    const int fd = opened_fd;
    opened_fd = -1;
    return fd;
  }

  bool is_root() const { return parts.empty(); }
  std::string rel() const;         // "a/b/c", "" for the root
  std::string parent_rel() const;  // "a/b"
  const std::string& leaf() const { return parts.back(); }
  // Error for a path that should exist but does not.
  [[nodiscard]] ErrorCode missing_error() const { return parent_exists ? err::kFileNotFound : err::kPathNotFound; }
};

struct FileSystemImpl {
  Device* device = nullptr;
  std::string store_root;  // host folder of the object store
  int guard_fd = -1;       // run/share.lock; flock'd around share checks

  std::mutex volumes_mutex;
  std::shared_ptr<Volume> store;              // guarded by volumes_mutex
  std::vector<std::shared_ptr<Volume>> cards; // guarded by volumes_mutex
  uint64_t volumes_generation = 0;            // guarded by volumes_mutex

  std::mutex guard_mutex;  // with guard_fd: one share check at a time on the device

  ~FileSystemImpl();
  [[nodiscard]] ErrorCode Init();
  void RefreshVolumes();
  std::vector<std::shared_ptr<Volume>> CardVolumes();
  // `open_flags` (when not -1) are those the caller is about to open the file with: a
  // regular file found as spelled is then opened so at once (ResolvedPath::opened_fd).
  [[nodiscard]] ErrorCode Resolve(std::u16string_view path, ResolvedPath* out, int open_flags = -1);
  FindData MakeFindData(int fd, const struct stat& st, const std::string& host_name,
                        bool card_root);
  // The same from what the caller read already: the stored attributes and the host's
  // birth time (used only when no creation time is stored).
  FindData MakeFindData(const struct stat& st, const host::StoredAttributes& stored, FileTime host_creation,
                        const std::string& host_name, bool card_root);
  FileTime UtcNow();

  // Serialises share checks across threads and processes of the device.
  class GuardScope {
   public:
    explicit GuardScope(FileSystemImpl* fs);
    ~GuardScope();

   private:
    FileSystemImpl* fs_;
  };
};

// Splits and checks a device path: components without "" and "."; ".." and host forms
// are refused (161), characters the device does not allow in names give 123, names over
// 255 characters 206.
[[nodiscard]] ErrorCode SplitDevicePath(std::u16string_view path, std::vector<std::u16string>* parts);
// '*' and '?' matching of a name, without regard to case.
bool MatchNamePattern(std::u16string_view pattern, std::u16string_view name);

}  // namespace talvo::platform
