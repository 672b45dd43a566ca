/*
 * Turns a backslash-separated relative path into UTF-8 components, creates the folders above the
 * last one and writes the new file beside its final place. HostFolder keeps a descriptor of its
 * root, and folders below are reached from it through host::OpenBeneath. CreateFile hands the
 * parent folder's descriptor to a HostFile, which therefore does not need the HostFolder
 * afterwards. Write fills the temporary file; Commit then sets the time, closes and renames, in
 * that order.
 */
#include "platform/fs/host_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "base/text.h"
#include "platform/fs/host_fs.h"
#include "platform/host_error.h"

namespace talvo::platform {
namespace {

std::atomic<uint32_t> temp_counter{0};

bool SplitRelative(std::u16string_view relative, std::vector<std::string>* parts) {
  parts->clear();
  size_t start = 0;
  // Going on while start equals the size makes a trailing backslash count: "a\" gives "a" and then
  // an empty part, which is refused. An empty path fails the same way.
  while (start <= relative.size()) {
    size_t end = relative.find(u'\\', start);
    if (end == std::u16string_view::npos) end = relative.size();
    const std::u16string_view part = relative.substr(start, end - start);
    // A '/' would add a level on the host, and a NUL would cut the name short at c_str().
    if (part.empty() || part.find_first_not_of(u'.') == std::u16string_view::npos ||
        part.find(u'/') != std::u16string_view::npos || part.find(u'\0') != std::u16string_view::npos) {
      return false;
    }
    std::string utf8;
    if (!Utf16ToUtf8(part, &utf8)) return false;
    parts->push_back(std::move(utf8));
    start = end + 1;
  }
  return !parts->empty();
}

std::string Join(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

}  // namespace

ErrorCode HostFolder::Open(const std::string& host_path, std::unique_ptr<HostFolder>* out) {
  out->reset();
  std::error_code ec;
  // A failure here is not reported by itself: the open below decides, so an existing folder is
  // fine.
  std::filesystem::create_directories(host_path, ec);
  const int fd = open(host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOTDIR ? err::kDirectory : ErrorFromErrno(errno, true);
  std::unique_ptr<HostFolder> folder(new HostFolder);
  folder->path_ = host_path;
  folder->fd_ = fd;
  *out = std::move(folder);
  return err::kOk;
}

HostFolder::~HostFolder() {
  if (fd_ >= 0) close(fd_);
}

ErrorCode HostFolder::CreateFolders(std::u16string_view relative) {
  std::vector<std::string> parts;
  if (!SplitRelative(relative, &parts)) return err::kBadPathname;
  return MakeFolders(parts, parts.size());
}

ErrorCode HostFolder::MakeFolders(const std::vector<std::string>& parts, size_t count) {
  for (size_t n = 1; n <= count; ++n) {
    // For "a\b" the first round opens the root ("") and makes a, the second opens "a" and makes b.
    // Since mkdirat gets a single component, it cannot leave the folder just opened.
    const int parent_fd = host::OpenBeneath(fd_, Join(parts, n - 1), O_PATH | O_DIRECTORY);
    if (parent_fd < 0) return errno == EXDEV ? err::kBadPathname : ErrorFromErrno(errno, true);
    const int made = mkdirat(parent_fd, parts[n - 1].c_str(), 0777);
    // Saved because close may change errno.
    const int made_errno = errno;
    close(parent_fd);
    if (made != 0 && made_errno != EEXIST) return ErrorFromErrno(made_errno, true);
    // Whatever is there must be a folder below this one.
    const int check = host::OpenBeneath(fd_, Join(parts, n), O_PATH | O_DIRECTORY);
    // EXDEV means that a link led out of the root. Any other failure, such as a plain file of that
    // name, is reported as a name already taken.
    if (check < 0) return errno == EXDEV ? err::kBadPathname : err::kAlreadyExists;
    close(check);
  }
  return err::kOk;
}

ErrorCode HostFolder::CreateFile(std::u16string_view relative, std::unique_ptr<HostFile>* out) {
  out->reset();
  std::vector<std::string> parts;
  if (!SplitRelative(relative, &parts)) return err::kBadPathname;
  const std::string parent = Join(parts, parts.size() - 1);
  if (const ErrorCode e = MakeFolders(parts, parts.size() - 1)) return e;
  const int dir_fd = host::OpenBeneath(fd_, parent, O_PATH | O_DIRECTORY);
  if (dir_fd < 0) return errno == EXDEV ? err::kBadPathname : ErrorFromErrno(errno, true);
  std::unique_ptr<HostFile> file(new HostFile);
  // From here the HostFile owns dir_fd, so the error return below closes it too.
  file->dir_fd_ = dir_fd;
  file->name_ = parts.back();
  for (int attempt = 0; attempt < 100; ++attempt) {
    file->temp_name_ = ".talvo-export-" + std::to_string(getpid()) + "-" + std::to_string(temp_counter++);
    // The temporary file lies in the target's own folder, so the rename in Commit stays on one
    // file system. O_EXCL turns a name already in use into EEXIST, and the next counter value is
    // tried.
    file->fd_ = openat(dir_fd, file->temp_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file->fd_ >= 0 || errno != EEXIST) break;
  }
  if (file->fd_ < 0) return ErrorFromErrno(errno);
  *out = std::move(file);
  return err::kOk;
}

HostFile::~HostFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !temp_name_.empty()) unlinkat(dir_fd_, temp_name_.c_str(), 0);
  // Closed last, because unlinkat above still needs it.
  if (dir_fd_ >= 0) close(dir_fd_);
}

ErrorCode HostFile::Write(const void* data, uint32_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    // The host may take fewer bytes than asked; the loop goes on with the rest.
    done += static_cast<uint32_t>(n);
  }
  return err::kOk;
}

ErrorCode HostFile::Commit(FileTime last_write_local) {
  if (last_write_local != 0) {
    // Set after the last write, which would change the time again, and before close, as futimens
    // needs the descriptor. The access time is left alone.
    const struct timespec times[2] = {{0, UTIME_OMIT}, host::LocalFileTimeToTimespec(last_write_local)};
    if (futimens(fd_, times) != 0) return ErrorFromErrno(errno);
  }
  const int closed = close(fd_);
  // Cleared even when close failed: the descriptor is gone on Linux, and its number may already
  // belong to another file when the destructor runs.
  fd_ = -1;
  if (closed != 0) return ErrorFromErrno(errno);
  // A folder or link of that name is not replaced: only a plain file is.
  struct stat st {};
  if (fstatat(dir_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
    return err::kAlreadyExists;
  }
  if (renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str()) != 0) return ErrorFromErrno(errno);
  // Keeps the destructor from unlinking the temporary name. After an earlier error return the flag
  // is still false, and the temporary file is removed.
  committed_ = true;
  return err::kOk;
}

}  // namespace talvo::platform
