#include "platform/fs/host_fs.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/byte_order.h"
#include "platform/clock/clock.h"
#include "platform/host_error.h"
#include "platform/win_constants.h"

namespace talvo::platform::host {
namespace {

constexpr const char* kAttrName = "user.talvo.attr";
constexpr const char* kCreationName = "user.talvo.ctime";

// The lock bytes: 2^62 is far beyond any file the device can hold.
constexpr off_t kLockBase = static_cast<off_t>(1) << 62;
// An opener holds the bytes for what it does (open, read, write) and for what it denies to others.
// Reading clashes with someone else's deny-read byte, and refusing to share reads clashes with
// someone else's read byte; writing works alike.
constexpr off_t kOpenByte = kLockBase + 0;
constexpr off_t kReadByte = kLockBase + 1;
constexpr off_t kWriteByte = kLockBase + 2;
constexpr off_t kDenyReadByte = kLockBase + 3;
constexpr off_t kDenyWriteByte = kLockBase + 4;

// This path reaches the open file itself, also after a rename, and works for O_PATH descriptors,
// on which fgetxattr fails with EBADF.
std::string ProcPath(int fd) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "/proc/self/fd/%d", fd);
  return buf;
}

// Whether another open file description holds a lock on any of `count` bytes from `first`.
bool HeldByOthers(int fd, off_t first, off_t count = 1) {
  struct flock fl {};
  // A write lock clashes with shared and exclusive locks alike, so asking about one finds either
  // kind. F_OFD_GETLK takes nothing and passes over locks of this same description. The l_pid
  // field must be 0 for it, as the initialiser leaves it.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = first;
  fl.l_len = count;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Shared locks let several openers hold the same byte, for example two readers. A read lock needs
// a descriptor that is open for reading.
bool TakeShared(int fd, off_t first, off_t count) {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = first;
  fl.l_len = count;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Calls `each(first, count)` for every run of neighbouring lock bytes in `bytes` (bit i:
// the byte kLockBase + i), so that one call covers what would be several; stops at false.
template <class Each>
bool ForEachRun(uint32_t bytes, Each each) {
  // With bytes 0b10011 the calls are (kLockBase, 2) and (kLockBase + 4, 1). The shift in the
  // condition ends the loop once no higher bit is left.
  for (off_t i = 0; i < 32 && bytes >> i; ++i) {
    if (!(bytes >> i & 1)) continue;
    off_t end = i;
    while (end + 1 < 32 && (bytes >> (end + 1) & 1)) ++end;
    if (!each(kLockBase + i, end - i + 1)) return false;
    i = end;
  }
  return true;
}

uint32_t Bit(off_t byte) { return 1u << (byte - kLockBase); }

}  // namespace

int OpenBeneath(int root_fd, const std::string& rel, int flags, mode_t mode) {
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  // openat2 refuses a non-zero mode with EINVAL when nothing is to be created.
  how.mode = (flags & O_CREAT) ? mode : 0;
  // A path that leads above root_fd, by ".." or by a link, fails with EXDEV, which callers can
  // tell from other errors.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const char* p = rel.empty() ? "." : rel.c_str();
  for (;;) {
    const long fd = syscall(SYS_openat2, root_fd, p, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // EAGAIN comes when a rename or mount elsewhere kept the kernel from proving that the path
    // stayed beneath the root, so the lookup is simply repeated.
    if (errno != EAGAIN && errno != EINTR) return -1;
  }
}

namespace {

// "user.talvo.attr" holds the bits (4 bytes, little-endian) and, since creation times
// joined it, the creation time after them (12 bytes), so that one read gives both. The
// bits word has kNoBits set when only a creation time is stored. Files written before
// keep their creation time in "user.talvo.ctime", which is read only for them (a 4-byte
// attribute) and folded into the one attribute at their next change.
constexpr uint32_t kNoBits = 0x80000000u;
constexpr size_t kJoinedSize = 12;

// What one read of the attribute gave; `legacy_creation` when the old creation attribute
// must be read too.
StoredAttributes ParseAttribute(const uint8_t* buf, ssize_t n, bool* legacy_creation) {
  StoredAttributes out;
  *legacy_creation = false;
  if (n == 4 || n == static_cast<ssize_t>(kJoinedSize)) {
    const uint32_t word = GetLe32(buf);
    if (!(n == static_cast<ssize_t>(kJoinedSize) && (word & kNoBits))) {
      out.has_bits = true;
      out.bits = word & kStoredAttributeMask;
    }
  }
  if (n == static_cast<ssize_t>(kJoinedSize)) {
    out.has_creation = true;
    out.creation_utc = GetLe64(buf + 4);
  }
  *legacy_creation = n == 4;
  return out;
}

void ParseLegacyCreation(const uint8_t* buf, ssize_t n, StoredAttributes* out) {
  if (n == 8) {
    out->has_creation = true;
    out->creation_utc = GetLe64(buf);
  }
}

StoredAttributes ReadStoredAttributesOf(const std::string& path, bool follow) {
  const auto get = follow ? &getxattr : &lgetxattr;
  uint8_t buf[16];
  bool legacy = false;
  StoredAttributes out = ParseAttribute(buf, get(path.c_str(), kAttrName, buf, sizeof buf), &legacy);
  if (legacy) ParseLegacyCreation(buf, get(path.c_str(), kCreationName, buf, sizeof buf), &out);
  return out;
}

}  // namespace

StoredAttributes ReadStoredAttributes(int fd) { return ReadStoredAttributesOf(ProcPath(fd), true); }

namespace {

// getxattrat (Linux 6.13) reads an attribute by folder and name without resolving a
// /proc path; older kernels answer ENOSYS and the /proc path is used instead.
#if defined(__x86_64__)
constexpr long kGetXattrAt = 464;
#else
constexpr long kGetXattrAt = -1;
#endif
// Once set it stays set, which saves a failing system call per lookup. Relaxed order is enough
// because the flag guards no other data; racing threads merely repeat the call.
std::atomic<bool> g_getxattrat_missing{kGetXattrAt < 0};

// Passed to the kernel as is, so the order and widths of the fields must stay: a 64-bit address,
// then two 32-bit numbers, 16 bytes in all.
struct XattrArgs {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};

// The attribute's length, -1 with errno set; ENOSYS when the kernel lacks the call.
ssize_t GetXattrAt(int dir_fd, const std::string& name, const char* attribute, void* buffer, size_t size) {
  if (g_getxattrat_missing.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  XattrArgs args{reinterpret_cast<uintptr_t>(buffer), static_cast<uint32_t>(size), 0};
  const long n = syscall(kGetXattrAt, dir_fd, name.c_str(), AT_SYMLINK_NOFOLLOW, attribute, &args, sizeof args);
  if (n < 0 && errno == ENOSYS) g_getxattrat_missing.store(true, std::memory_order_relaxed);
  return static_cast<ssize_t>(n);
}

}  // namespace

StoredAttributes ReadStoredAttributesAt(int dir_fd, const std::string& name) {
  uint8_t buf[16];
  const ssize_t n = GetXattrAt(dir_fd, name, kAttrName, buf, sizeof buf);
  if (n < 0 && errno == ENOSYS) return ReadStoredAttributesOf(ProcPath(dir_fd) + "/" + name, false);
  bool legacy = false;
  StoredAttributes out = ParseAttribute(buf, n, &legacy);
  if (legacy) ParseLegacyCreation(buf, GetXattrAt(dir_fd, name, kCreationName, buf, sizeof buf), &out);
  return out;
}

// User extended attributes can only be written while the owner may write the file; a
// read-only file (the device's read-only bit is the host's write bit) gets its write bit
// back for the moment of the change.
ErrorCode SetAttribute(int fd, const char* name, const void* value, size_t size) {
  const std::string path = ProcPath(fd);
  if (setxattr(path.c_str(), name, value, size, 0) == 0) return err::kOk;
  const int first_error = errno;
  struct stat st {};
  // The retry is only for a file that this user owns and whose owner write bit is off. In other
  // cases the bit was not the cause, and the first error is reported.
  if ((first_error != EACCES && first_error != EPERM) || fstat(fd, &st) != 0 ||
      (st.st_mode & S_IWUSR) || st.st_uid != geteuid()) {
    return ErrorFromErrno(first_error);
  }
  if (chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return ErrorFromErrno(first_error);
  const int rc = setxattr(path.c_str(), name, value, size, 0);
  // Saved before chmod restores the mode, since that call may overwrite errno. A file with mode
  // 0444 becomes 0644 for the retry and then 0444 again.
  const int e = errno;
  chmod(path.c_str(), st.st_mode & 07777);
  return rc == 0 ? 0 : ErrorFromErrno(e);
}

ErrorCode WriteStoredAttributes(int fd, const StoredAttributes& attributes) {
  uint8_t buf[kJoinedSize];
  PutLe32(buf, attributes.has_bits ? (attributes.bits & kStoredAttributeMask) : kNoBits);
  if (!attributes.has_creation) return attributes.has_bits ? SetAttribute(fd, kAttrName, buf, 4) : err::kOk;
  PutLe64(buf + 4, attributes.creation_utc);
  return SetAttribute(fd, kAttrName, buf, sizeof buf);
}

ErrorCode WriteStoredBits(int fd, uint32_t bits) {
  StoredAttributes stored = ReadStoredAttributes(fd);
  stored.has_bits = true;
  stored.bits = bits;
  return WriteStoredAttributes(fd, stored);
}

ErrorCode WriteCreationTime(int fd, FileTime creation_utc) {
  StoredAttributes stored = ReadStoredAttributes(fd);
  stored.has_creation = true;
  stored.creation_utc = creation_utc;
  return WriteStoredAttributes(fd, stored);
}

bool ShareConflicts(int fd, uint32_t access, uint32_t share) {
  uint32_t bytes = 0;
  // Opening for reading while sharing only reads probes the deny-read and write bytes. They are
  // neighbours, so one query covers both.
  if (access & kGenericRead) bytes |= Bit(kDenyReadByte);
  if (access & kGenericWrite) bytes |= Bit(kDenyWriteByte);
  if (!(share & kShareRead)) bytes |= Bit(kReadByte);
  if (!(share & kShareWrite)) bytes |= Bit(kWriteByte);
  return !ForEachRun(bytes, [fd](off_t first, off_t count) { return !HeldByOthers(fd, first, count); });
}

ErrorCode AcquireShareLocks(int fd, uint32_t access, uint32_t share) {
  // The open byte is taken even with access 0, which is how OpenElsewhere finds an opener that
  // neither reads nor writes.
  uint32_t bytes = Bit(kOpenByte);
  if (access & kGenericRead) bytes |= Bit(kReadByte);
  if (access & kGenericWrite) bytes |= Bit(kWriteByte);
  if (!(share & kShareRead)) bytes |= Bit(kDenyReadByte);
  if (!(share & kShareWrite)) bytes |= Bit(kDenyWriteByte);
  const bool ok = ForEachRun(bytes, [fd](off_t first, off_t count) { return TakeShared(fd, first, count); });
  return ok ? 0 : ErrorFromErrno(errno);
}

bool OpenElsewhere(int fd) { return HeldByOthers(fd, kOpenByte); }

FileTime StatTimeToFileTime(const struct timespec& ts) {
  return UnixSecondsToFileTime(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec));
}

struct timespec LocalFileTimeToTimespec(FileTime local) {
  uint32_t ns = 0;
  struct timespec ts {};
  ts.tv_sec = FileTimeToUnixSeconds(LocalToUtc(local), &ns);
  ts.tv_nsec = static_cast<long>(ns);
  return ts;
}

FileTime HostCreationTime(int fd, const struct stat& st) {
  struct statx sx {};
  // AT_EMPTY_PATH with an empty name asks about fd itself. A file system without birth times
  // leaves STATX_BTIME out of the mask, and the last-write time serves instead.
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    struct timespec ts {};
    ts.tv_sec = sx.stx_btime.tv_sec;
    ts.tv_nsec = sx.stx_btime.tv_nsec;
    return StatTimeToFileTime(ts);
  }
  return StatTimeToFileTime(st.st_mtim);
}

bool StatEntry(int dir_fd, const std::string& name, struct stat* st, FileTime* host_creation) {
  struct statx sx {};
  // One call gives both the stat fields and the birth time, and a link is described itself, not
  // its target.
  if (statx(dir_fd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  *st = {};
  // Only the fields below are filled; others, such as st_dev and st_blocks, stay zero and must not
  // be relied on.
  st->st_mode = sx.stx_mode;
  st->st_size = static_cast<off_t>(sx.stx_size);
  st->st_ino = sx.stx_ino;
  st->st_nlink = sx.stx_nlink;
  st->st_uid = sx.stx_uid;
  st->st_gid = sx.stx_gid;
  st->st_atim = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
  st->st_mtim = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  st->st_ctim = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
  const bool has_birth = (sx.stx_mask & STATX_BTIME) != 0;
  const struct timespec birth = has_birth ? timespec{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec} : st->st_mtim;
  *host_creation = StatTimeToFileTime(birth);
  return true;
}

}  // namespace talvo::platform::host
