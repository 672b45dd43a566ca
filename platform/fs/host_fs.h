#pragma once
// Host-side primitives of the emulated file system: confined opens below a volume's
// root, the attribute bits and creation time kept in an extended attribute, and the
// byte-range locks that emulate share modes across processes. Internal to platform/.

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "base/error_code.h"
#include "base/filetime.h"

namespace talvo::platform::host {

// openat2 with RESOLVE_BENEATH (and no magic links): `rel` may not leave `root_fd`, by
// ".." or by a link. Returns the fd or -1 with errno set (EXDEV for an escape).
int OpenBeneath(int root_fd, const std::string& rel, int flags, mode_t mode = 0);

// Attribute bits kept beside the host's own (read-only comes from the write bits, the
// folder bit from the file type).
inline constexpr uint32_t kStoredAttributeMask = 0x02 | 0x04 | 0x20 | 0x40 | 0x100;

struct StoredAttributes {
  bool has_bits = false;
  uint32_t bits = 0;
  bool has_creation = false;
  FileTime creation_utc = 0;
};

// `fd` may be an O_PATH descriptor. Writing works on read-only files too.
StoredAttributes ReadStoredAttributes(int fd);
// The same for the entry `name` of the folder `dir_fd` (a link there is not followed),
// without opening the entry.
StoredAttributes ReadStoredAttributesAt(int dir_fd, const std::string& name);
// One read of one attribute for files written by this version; two for older ones.
// Writing either part keeps the other.
[[nodiscard]] ErrorCode WriteStoredBits(int fd, uint32_t bits);
[[nodiscard]] ErrorCode WriteCreationTime(int fd, FileTime creation_utc);
// Both parts at once, as given (a part marked absent is not stored).
[[nodiscard]] ErrorCode WriteStoredAttributes(int fd, const StoredAttributes& attributes);

// Share-mode emulation: every open holds shared locks on bytes far beyond any file's end
// that say what it does (reads, writes) and what it refuses to others. Callers hold the
// device's share guard around a test and the acquisition that follows it.
bool ShareConflicts(int fd, uint32_t access, uint32_t share);
[[nodiscard]] ErrorCode AcquireShareLocks(int fd, uint32_t access, uint32_t share);
// True when any open file description other than `fd`'s holds the file open.
bool OpenElsewhere(int fd);

// Birth time when the host file system keeps one, else the modification time (UTC).
FileTime HostCreationTime(int fd, const struct stat& st);
// One statx of the entry `name` of `dir_fd` (a link itself, not what it points to): its
// stat and HostCreationTime's answer. False with errno set.
bool StatEntry(int dir_fd, const std::string& name, struct stat* st, FileTime* host_creation);
FileTime StatTimeToFileTime(const struct timespec& ts);
// A local FILETIME of the device as the host's UTC timespec.
struct timespec LocalFileTimeToTimespec(FileTime local);

}  // namespace talvo::platform::host
