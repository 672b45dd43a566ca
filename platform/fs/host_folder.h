#pragma once
// A folder of the host (not of the device) that files are written into: what an export
// of items out of a backup set produces for a user who wants a file back on the
// computer. Everything written stays below the folder: relative paths are made of
// device-style components ("My Documents\Notes.txt"), a component that is empty, made of
// dots only or holds "/" is refused (161), and every open is confined to the folder, also
// against links that lead out of it. A file is written under a temporary name and gets
// its own name only when Commit succeeds, so no half file is ever left under it.
//
// Threading: one thread at a time per object.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "base/filetime.h"

namespace talvo::platform {

class HostFile;

class HostFolder {
 public:
  // Opens `host_path`, creating it (and its parents) when missing. 3 when it cannot be
  // created, 267 when it is a file.
  [[nodiscard]] static ErrorCode Open(const std::string& host_path, std::unique_ptr<HostFolder>* out);
  ~HostFolder();
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;

  // Creates the folders of `relative` (and its parents); existing folders are fine.
  [[nodiscard]] ErrorCode CreateFolders(std::u16string_view relative);
  // Starts the file `relative` (its folders are created). It replaces an existing file of
  // that name at Commit.
  [[nodiscard]] ErrorCode CreateFile(std::u16string_view relative, std::unique_ptr<HostFile>* out);

  const std::string& path() const { return path_; }

 private:
  friend class HostFile;
  HostFolder() = default;
  // Creates the folders of the first `count` components.
  [[nodiscard]] ErrorCode MakeFolders(const std::vector<std::string>& parts, size_t count);

  std::string path_;
  int fd_ = -1;
};

class HostFile {
 public:
  ~HostFile();  // an uncommitted file is removed
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // All bytes, or the error (112 when the host's disk is full).
  [[nodiscard]] ErrorCode Write(const void* data, uint32_t size);
  // Gives the file its last-write time (a local FILETIME of the device; 0 leaves the
  // host's) and its name.
  [[nodiscard]] ErrorCode Commit(FileTime last_write_local);

 private:
  friend class HostFolder;
  HostFile() = default;

  int dir_fd_ = -1;  // the folder that holds the file
  int fd_ = -1;
  std::string temp_name_;
  std::string name_;
  bool committed_ = false;
};

}  // namespace talvo::platform
