#pragma once
// The device's file system. Device paths are UTF-16, begin with a backslash ('/' is a
// separator too) and name the object store ("\...", host folder fs/ of the device root)
// or an inserted storage card ("\Storage Card\...", the card's host folder). Lookups
// ignore case per component and keep the case they find; new names keep the case given.
// A path that would leave its volume (a ".." component, a link out of the tree) is
// refused with 161 or 5 and nothing outside is touched.
//
// Share modes are emulated across processes: an open that conflicts with another open of
// the same file, in this process or another, fails with 32, as on the device. A file that
// is open cannot be deleted (32), nor moved to another volume; within its volume it can be
// moved, and whoever holds it keeps it open under the new name.
//
// Errors are the device's codes (2, 3, 5, 18, 32, 80, 112, 145, 161, 183, 206, ...).
// Threading: all methods are thread-safe; a File or FindHandle belongs to one thread at a
// time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "base/filetime.h"
#include "platform/win_constants.h"

namespace talvo::platform {

struct Volume;
struct FileSystemImpl;

struct FindData {
  uint32_t attributes = 0;
  FileTime creation_time = 0;     // local
  FileTime last_access_time = 0;  // local
  FileTime last_write_time = 0;   // local
  uint64_t size = 0;
  std::u16string name;  // the name as stored (no path)
};

class File {
 public:
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads up to `size` bytes; *read < size only at the end of the file.
  [[nodiscard]] ErrorCode Read(void* buffer, uint32_t size, uint32_t* read);
  // Writes all bytes or reports why not (112 when the volume is full; *written says how
  // many bytes went out).
  [[nodiscard]] ErrorCode Write(const void* data, uint32_t size, uint32_t* written);
  [[nodiscard]] ErrorCode Seek(int64_t distance, SeekOrigin origin, uint64_t* new_position = nullptr);
  [[nodiscard]] ErrorCode GetSize(uint64_t* size);
  [[nodiscard]] ErrorCode SetEndOfFile();  // truncates or extends to the current position
  // Local FILETIMEs; a null pointer leaves that time alone.
  [[nodiscard]] ErrorCode GetTimes(FileTime* creation, FileTime* last_access, FileTime* last_write);
  [[nodiscard]] ErrorCode SetTimes(const FileTime* creation, const FileTime* last_access,
                     const FileTime* last_write);
  [[nodiscard]] ErrorCode Flush();
  // Releases the share-mode locks. Also done by destruction.
  [[nodiscard]] ErrorCode Close();

  const std::u16string& path() const { return path_; }

 private:
  friend class FileSystem;
  File() = default;

  FileSystemImpl* fs_ = nullptr;
  std::shared_ptr<Volume> volume_;
  int fd_ = -1;
  std::u16string path_;
  bool append_ = false;
  bool written_ = false;    // a write since the last SetTimes: Close stamps the time
  // Opened for writing with no sharing of writes: nobody else changes the size, so the
  // file keeps its size and position itself instead of asking the host on every write.
  bool sole_writer_ = false;
  // Opened without sharing writes: nobody else changes the size, so GetSize needs no host.
  bool size_known_ = false;
  uint64_t size_ = 0;       // sole writer, or size_known_
  uint64_t position_ = 0;   // sole writer only (the descriptor's offset)
};

class FindHandle {
 public:
  // The next entry; 18 (no more files) at the end.
  [[nodiscard]] ErrorCode Next(FindData* data);
  // The names of host links in the folder: never listed, as the device has none; the
  // caller may name them in its log.
  const std::vector<std::u16string>& skipped_links() const { return skipped_links_; }

 private:
  friend class FileSystem;
  std::vector<FindData> entries_;
  std::vector<std::u16string> skipped_links_;
  size_t next_ = 0;
};

struct DiskSpace {
  uint64_t free_bytes_available = 0;
  uint64_t total_bytes = 0;
  uint64_t total_free_bytes = 0;
};

class FileSystem {
 public:
  ~FileSystem();

  // Opens or creates a file. `access` is kGenericRead and/or kGenericWrite (0 opens for
  // queries only); `share` is a combination of kShareRead and kShareWrite. `attributes`
  // are applied when a file is created. With `append` every write goes to the end of
  // the file, also when another writer appends at the same time.
  [[nodiscard]] ErrorCode CreateFile(std::u16string_view path, uint32_t access, uint32_t share,
                       CreateDisposition disposition, uint32_t attributes,
                       std::unique_ptr<File>* file, bool append = false);

  // Lists a folder: `pattern` is a folder path followed by a name pattern with '*' and
  // '?' ("\My Documents\*", "\Windows\*.lnk"). No "." or ".." entries; the root lists the
  // inserted cards as folders with kAttrTemporary. Entries come in case-insensitive name
  // order. Host links are never listed (see FindHandle::skipped_links); a host name that
  // is not UTF-8 is listed with U+FFFD for its bad bytes and cannot be opened (2). Errors:
  // 2 when the folder itself is missing, 3 when a folder above it is, 18 when nothing
  // matches.
  [[nodiscard]] ErrorCode FindFirst(std::u16string_view pattern, std::unique_ptr<FindHandle>* handle,
                      FindData* first);

  [[nodiscard]] ErrorCode GetAttributes(std::u16string_view path, uint32_t* attributes);
  // Sets read-only, hidden, system, archive, temporary. The ROM and folder bits cannot be
  // given or taken away.
  [[nodiscard]] ErrorCode SetAttributes(std::u16string_view path, uint32_t attributes);
  // Attributes, times, size and the stored name of one entry.
  [[nodiscard]] ErrorCode GetInfo(std::u16string_view path, FindData* data);
  [[nodiscard]] ErrorCode SetTimes(std::u16string_view path, const FileTime* creation,
                     const FileTime* last_access, const FileTime* last_write);

  [[nodiscard]] ErrorCode CreateDirectory(std::u16string_view path);  // 183 when it exists
  [[nodiscard]] ErrorCode RemoveDirectory(std::u16string_view path);  // 145 when not empty
  [[nodiscard]] ErrorCode DeleteFile(std::u16string_view path);       // 5 for read-only or ROM files
  // Moves a file or folder; 183 when the target exists. Files move between volumes by
  // copying; folders only within one volume (17).
  [[nodiscard]] ErrorCode MoveFile(std::u16string_view from, std::u16string_view to);
  [[nodiscard]] ErrorCode CopyFile(std::u16string_view from, std::u16string_view to, bool fail_if_exists);

  // Free space of the volume that holds `path`: the host's, capped by the volume's
  // configured capacity.
  [[nodiscard]] ErrorCode GetDiskFreeSpace(std::u16string_view path, DiskSpace* space);

  // For the device tool and tests only: the host path that a device path maps to.
  [[nodiscard]] ErrorCode HostPath(std::u16string_view path, std::string* host_path);
  // For the device tool: marks a file as held in ROM (read-only, cannot be deleted).
  [[nodiscard]] ErrorCode SetInRom(std::u16string_view path, bool in_rom);

 private:
  friend class Device;
  explicit FileSystem(std::unique_ptr<FileSystemImpl> impl);
  std::unique_ptr<FileSystemImpl> impl_;
};

}  // namespace talvo::platform
