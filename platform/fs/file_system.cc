/*
 * Serves the device's file calls from folders on the host. A call first goes through
 * FileSystemImpl::Resolve, which refreshes the volumes from the configuration, picks the object
 * store or a card, and finds the stored spelling of the path without regard to case. The operation
 * then works beneath that volume's root descriptor with the relative path found. Opening, deleting
 * and renaming within a volume also hold GuardScope, which keeps share-mode checks and the steps
 * that depend on them together across threads and processes. The volume list is guarded by
 * volumes_mutex, and Init must have set up the store and the guard file before a path is resolved.
 */
#include "platform/fs/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/text.h"
#include "platform/device.h"
#include "platform/fs/file_system_impl.h"
#include "platform/host_error.h"
#include "platform/fs/host_fs.h"
#include "platform/thread/last_error.h"

namespace talvo::platform {
namespace {

// Joins the first `count` parts; a count of 0 gives the empty string, which stands for the
// volume's root folder.
std::string Join(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count && i < parts.size(); ++i) {
    if (i) out.push_back('/');
    out += parts[i];
  }
  return out;
}

// Owns one descriptor, -1 for none. It cannot be copied, so the descriptor is closed once;
// release() hands it on. After a failed open the destructor calls nothing, which leaves errno as
// it was.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int release() {
    const int f = fd;
    fd = -1;
    return f;
  }
  bool ok() const { return fd >= 0; }
};

// A path through which chmod and utimensat reach the object behind an O_PATH descriptor; fchmod
// and futimens refuse such descriptors.
std::string ProcPath(int fd) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "/proc/self/fd/%d", fd);
  return buf;
}

// Call it straight after the failed open, before errno can change. EXDEV and ELOOP come from a
// path or link that cannot be followed, not from a missing name, so they must not read as "not
// found".
ErrorCode OpenErrno() {
  const int e = errno;
  if (e == EXDEV || e == ELOOP) return err::kAccessDenied;
  return ErrorFromErrno(e);
}

// host_name is the spelling to open on the host; name is the device's form, used for comparing and
// matching.
struct DirEntryInfo {
  std::string host_name;
  std::u16string name;
  bool exact = true;  // false: the host name is not UTF-8 and `name` only resembles it
};

// Lists the names in a folder of a volume (no "." or ".."). A host name that is not UTF-8
// has no device name: it is listed with U+FFFD for its bad bytes, so that it shows up
// (and fails to open) rather than vanish, but never matches a path.
ErrorCode ReadDirNames(int root_fd, const std::string& rel, std::vector<DirEntryInfo>* out) {
  // Resolve passes the same vector for one folder after another, so old names must go.
  out->clear();
  const int fd = host::OpenBeneath(root_fd, rel, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return OpenErrno();
  // On success the DIR owns fd and closedir closes it; on failure fd is still ours, and errno is
  // saved before close can change it.
  DIR* dir = fdopendir(fd);
  if (!dir) {
    const ErrorCode e = ErrorFromErrno(errno);
    close(fd);
    return e;
  }
  while (struct dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::u16string wide;
    const bool exact = Utf8ToUtf16(name, &wide);
    if (!exact) wide = FromUtf8(name);
    out->push_back(DirEntryInfo{name, std::move(wide), exact});
  }
  closedir(dir);
  return err::kOk;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// FileSystemImpl

std::string ResolvedPath::rel() const { return Join(parts, parts.size()); }
// Gives the empty string both for an entry directly in the root and for the root itself, so
// callers turn roots away before using it.
std::string ResolvedPath::parent_rel() const {
  return Join(parts, parts.empty() ? 0 : parts.size() - 1);
}

FileSystemImpl::~FileSystemImpl() {
  if (guard_fd >= 0) close(guard_fd);
}

// flock keeps other processes out but not this process's threads, which share guard_fd and with it
// the lock; the mutex is there for them. It is taken first, so one thread at a time deals with the
// file lock.
FileSystemImpl::GuardScope::GuardScope(FileSystemImpl* fs) : fs_(fs) {
  fs_->guard_mutex.lock();
  while (flock(fs_->guard_fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

// In this order, because a thread let in by the mutex first would pass flock at once on the shared
// descriptor and then lose the lock to this LOCK_UN.
FileSystemImpl::GuardScope::~GuardScope() {
  flock(fs_->guard_fd, LOCK_UN);
  fs_->guard_mutex.unlock();
}

FileTime FileSystemImpl::UtcNow() { return device->clock().UtcNow(); }

// Opens the guard file and the store's root, then lets RefreshVolumes add the cards. The root is
// held as an O_PATH descriptor, which serves as a starting point for lookups but cannot itself be
// read.
ErrorCode FileSystemImpl::Init() {
  guard_fd = open(device->StatePath("run/share.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (guard_fd < 0) return ErrorFromErrno(errno);
  const int root = open(store_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return ErrorFromErrno(errno, true);
  auto vol = std::make_shared<Volume>();
  vol->host_root = store_root;
  vol->root_fd = root;
  // Without the setting this is 0, and GetDiskFreeSpace then reports the host's figures alone.
  vol->capacity = static_cast<uint64_t>(device->config().GetInt("device", "object_store_capacity", 0));
  {
    std::lock_guard<std::mutex> lock(volumes_mutex);
    store = std::move(vol);
  }
  RefreshVolumes();
  return err::kOk;
}

// Brings the store's capacity and the card list in line with the configuration. Resolve calls it
// for each path, so it returns early while the generation is unchanged.
void FileSystemImpl::RefreshVolumes() {
  device->ReloadConfigIfChanged();
  // Read before the cards: if the configuration changes in between, the older number is recorded
  // below and the next call rebuilds again.
  const uint64_t generation = device->config_generation();
  {
    std::lock_guard<std::mutex> lock(volumes_mutex);
    if (generation == volumes_generation) return;
  }
  const std::vector<CardConfig> configured = device->cards();
  const uint64_t store_capacity =
      static_cast<uint64_t>(device->config().GetInt("device", "object_store_capacity", 0));
  std::lock_guard<std::mutex> lock(volumes_mutex);
  if (store) store->capacity = store_capacity;
  std::vector<std::shared_ptr<Volume>> next;
  for (const CardConfig& c : configured) {
    if (!c.inserted) continue;
    std::shared_ptr<Volume> vol;
    // A card with the same name and folder keeps its Volume object. Open files hold on to that
    // object for their space booking, and MoveFile compares volumes by pointer, so a second object
    // for the same card would look like another volume.
    for (const auto& old : cards) {
      if (old->card_name == c.folder_name && old->host_root == c.host_folder) vol = old;
    }
    if (!vol) {
      const int root = open(c.host_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (root < 0) continue;  // a card whose folder is gone reads as not inserted
      vol = std::make_shared<Volume>();
      vol->card_name = c.folder_name;
      vol->host_root = c.host_folder;
      vol->root_fd = root;
    }
    vol->capacity = c.capacity;
    next.push_back(std::move(vol));
  }
  // A Volume dropped here lives on while an open File or a ResolvedPath still shares it.
  cards = std::move(next);
  volumes_generation = generation;
}

// Returns a copy, so that the caller can walk the list without holding the lock.
std::vector<std::shared_ptr<Volume>> FileSystemImpl::CardVolumes() {
  std::lock_guard<std::mutex> lock(volumes_mutex);
  return cards;
}

// Closes the file that Resolve opened unless CreateFile took it over with release_opened.
ResolvedPath::~ResolvedPath() {
  if (opened_fd >= 0) close(opened_fd);
}

// Finds the volume and the stored spelling of a path. A missing file is not an error: kOk is
// returned, and exists and parent_exists tell what was found. With a card named "Storage Card",
// \Storage Card\Docs\a.txt gives that card's volume and the parts Docs and a.txt. open_flags of -1
// means look only; other flags ask for a regular file to be opened with them and left in
// opened_fd.
ErrorCode FileSystemImpl::Resolve(std::u16string_view path, ResolvedPath* out, int open_flags) {
  std::vector<std::u16string> comps;
  if (ErrorCode e = SplitDevicePath(path, &comps)) return e;
  RefreshVolumes();
  size_t first = 0;
  {
    std::lock_guard<std::mutex> lock(volumes_mutex);
    // The shared pointer keeps the volume and its root descriptor alive for the caller, even if
    // the card is taken out meanwhile.
    out->volume = store;
    if (!comps.empty()) {
      for (const auto& card : cards) {
        // A card hides a store folder of the same name, since cards are looked at before the
        // store's own entries.
        if (EqualsNoCase(card->card_name, comps[0])) {
          out->volume = card;
          first = 1;
          out->is_card_root = comps.size() == 1;
          break;
        }
      }
    }
  }
  const int root_fd = out->volume->root_fd;
  std::vector<std::string> given;
  for (size_t i = first; i < comps.size(); ++i) {
    std::string utf8;
    if (!Utf16ToUtf8(comps[i], &utf8)) return err::kInvalidName;
    given.push_back(std::move(utf8));
  }

  // Most paths are spelled as stored: try them as they are first, opening the file the
  // way the caller will when it says how (never waiting on what is not a regular file).
  if (open_flags != -1) {
    Fd fd(host::OpenBeneath(root_fd, Join(given, given.size()), open_flags | O_NONBLOCK | O_NOCTTY));
    // st now describes this very descriptor, and CreateFile relies on that to save a second fstat.
    if (fd.ok() && fstat(fd.fd, &out->st) == 0 && S_ISREG(out->st.st_mode)) {
      out->opened_fd = fd.release();
      out->parts = std::move(given);
      out->exists = out->parent_exists = true;
      return err::kOk;
    }
    out->st = {};  // anything else takes the common way
  }
  {
    // O_PATH needs no read permission on the target and also takes folders, so this finds whatever
    // is stored under the exact spelling.
    Fd fd(host::OpenBeneath(root_fd, Join(given, given.size()), O_PATH));
    if (fd.ok()) {
      fstat(fd.fd, &out->st);
      out->parts = std::move(given);
      out->exists = out->parent_exists = true;
      return err::kOk;
    }
    // Only a missing name, or a file where a folder was expected, is worth a search by case; other
    // failures are final.
    if (errno != ENOENT && errno != ENOTDIR) return OpenErrno();
  }

  // The folders on the way are usually spelled as stored too (a new file in an existing
  // folder): start from the deepest folder that opens as given.
  size_t start = 0;
  // Tries the longest parent first. For a/b/c that is a/b, then a; `start` becomes the number of
  // parts accepted, and 0 means the search begins at the volume's root. The full path is left out
  // because it has just failed.
  for (size_t n = given.empty() ? 0 : given.size() - 1; n > 0; --n) {
    Fd dir(host::OpenBeneath(root_fd, Join(given, n), O_PATH | O_DIRECTORY));
    if (dir.ok()) {
      start = n;
      break;
    }
    if (errno == EXDEV || errno == ELOOP) return err::kAccessDenied;
  }
  out->parts.assign(given.begin(), given.begin() + static_cast<std::ptrdiff_t>(start));

  // Then component by component, without regard to case.
  std::vector<DirEntryInfo> names;
  // Each round lists the folder found so far and adds the stored spelling of the next part.
  for (size_t i = start; i < given.size(); ++i) {
    const ErrorCode e = ReadDirNames(root_fd, Join(out->parts, out->parts.size()), &names);
    // Only a path or link that cannot be followed is reported as an error here; other failures to
    // list the folder count as a missing parent.
    if (e == err::kAccessDenied && (errno == EXDEV || errno == ELOOP)) return e;
    if (e != 0) {
      // A folder on the way is missing or is a file.
      for (size_t k = i; k < given.size(); ++k) out->parts.push_back(given[k]);
      out->parent_exists = false;
      return err::kOk;
    }
    std::u16string wanted;
    Utf8ToUtf16(given[i], &wanted);
    const DirEntryInfo* match = nullptr;
    // The exact spelling wins over one that differs in case: with A.TXT and a.txt in the folder,
    // a.txt finds the second whichever is listed first. Without an exact match the first one
    // listed that agrees is taken.
    for (const auto& n : names) {
      if (n.host_name == given[i]) {
        match = &n;
        break;
      }
      if (!match && n.exact && EqualsNoCase(n.name, wanted)) match = &n;
    }
    if (!match) {
      // The parts not found keep the caller's spelling, so a new file or folder gets the name as
      // it was asked for.
      for (size_t k = i; k < given.size(); ++k) out->parts.push_back(given[k]);
      // True only when the last part is the missing one. For docs/new/x.txt, a missing x.txt gives
      // 3 == 3 and the file can be created; a missing "new" gives 2 == 3, and callers report
      // kPathNotFound.
      out->parent_exists = (i + 1 == given.size());
      return err::kOk;
    }
    out->parts.push_back(match->host_name);
  }
  Fd fd(host::OpenBeneath(root_fd, out->rel(), O_PATH));
  if (!fd.ok()) {
    if (errno == EXDEV || errno == ELOOP) return err::kAccessDenied;
    out->parent_exists = true;  // a dangling link: the name is there, the file is not
    return err::kOk;
  }
  fstat(fd.fd, &out->st);
  out->exists = out->parent_exists = true;
  return err::kOk;
}

FindData FileSystemImpl::MakeFindData(int fd, const struct stat& st, const std::string& host_name,
                                      bool card_root) {
  const host::StoredAttributes stored = host::ReadStoredAttributes(fd);
  // The 0 is never shown: the other overload takes the stored creation time in that case.
  const FileTime host_creation = stored.has_creation ? 0 : host::HostCreationTime(fd, st);
  return MakeFindData(st, stored, host_creation, host_name, card_root);
}

// Builds the device's view of an entry from the host's stat and the stored attributes. Read-only
// lives in two places: for a file it is the host's owner write bit, for a folder a stored bit,
// since SetAttributes leaves a folder's mode alone.
FindData FileSystemImpl::MakeFindData(const struct stat& st, const host::StoredAttributes& stored,
                                      FileTime host_creation, const std::string& host_name, bool card_root) {
  FindData d;
  d.name = FromUtf8(host_name);
  const bool dir = S_ISDIR(st.st_mode);
  uint32_t attrs = stored.has_bits ? (stored.bits & host::kStoredAttributeMask) : 0;
  if (dir) {
    attrs |= kAttrDirectory;
    if (stored.has_bits && (stored.bits & kAttrReadOnly)) attrs |= kAttrReadOnly;
    if (card_root) attrs |= kAttrTemporary;
  } else {
    // A file without stored bits, such as one put into the folder from the host, reads as archive;
    // with mode 0444 it is archive and read-only.
    if (!stored.has_bits) attrs |= kAttrArchive;
    if (!(st.st_mode & S_IWUSR)) attrs |= kAttrReadOnly;
  }
  d.attributes = attrs;
  d.size = dir ? 0 : static_cast<uint64_t>(st.st_size);
  const FileTime created = stored.has_creation ? stored.creation_utc : host_creation;
  d.creation_time = UtcToLocal(created);
  d.last_access_time = UtcToLocal(host::StatTimeToFileTime(st.st_atim));
  d.last_write_time = UtcToLocal(host::StatTimeToFileTime(st.st_mtim));
  return d;
}

// ---------------------------------------------------------------------------------------
// FileSystem

FileSystem::FileSystem(std::unique_ptr<FileSystemImpl> impl) : impl_(std::move(impl)) {}
FileSystem::~FileSystem() = default;

// Resolves the path, checks it against the disposition, opens or creates the file and takes its
// share locks under the guard, and only then truncates it or writes the first attributes. *file is
// set at the very end, so it stays empty on failure.
ErrorCode FileSystem::CreateFile(std::u16string_view path, uint32_t access, uint32_t share,
                                 CreateDisposition disposition, uint32_t attributes,
                                 std::unique_ptr<File>* file, bool append) {
  file->reset();
  const bool wants_write = (access & kGenericWrite) != 0;
  const bool truncate = disposition == CreateDisposition::kCreateAlways ||
                        disposition == CreateDisposition::kTruncateExisting;
  // Truncating needs a writable descriptor on the host even when the caller asked only to read.
  const int flags = ((wants_write || truncate) ? O_RDWR : O_RDONLY) | (append ? O_APPEND : 0);
  ResolvedPath r;
  const bool may_open = disposition != CreateDisposition::kCreateNew;
  // With kCreateNew an existing file is an error anyway, so Resolve is told not to open it.
  if (ErrorCode e = impl_->Resolve(path, &r, may_open ? flags : -1)) return Fail(e);
  if (r.is_root()) return Fail(err::kAccessDenied);
  if (!r.exists && !r.parent_exists) return Fail(err::kPathNotFound);
  if (r.exists && !S_ISREG(r.st.st_mode)) return Fail(err::kAccessDenied);
  switch (disposition) {
    case CreateDisposition::kCreateNew:
      if (r.exists) return Fail(err::kFileExists);
      break;
    case CreateDisposition::kOpenExisting:
    case CreateDisposition::kTruncateExisting:
      if (!r.exists) return Fail(err::kFileNotFound);
      break;
    case CreateDisposition::kCreateAlways:
    case CreateDisposition::kOpenAlways:
      break;
    default:
      return Fail(err::kInvalidParameter);
  }
  const int root_fd = r.volume->root_fd;
  bool created = false;
  bool reused = false;
  uint64_t old_size = 0;
  Fd fd;
  {
    // The conflict check and the taking of the locks must be one step: otherwise two programs
    // could both find no conflict and then both open the file.
    FileSystemImpl::GuardScope guard(impl_.get());
    if (!r.exists) {
      // O_EXCL shows whether the file is really new. If another program created it since Resolve,
      // it is opened as an existing file and `created` stays false, so its attributes and size are
      // respected.
      fd.fd = host::OpenBeneath(root_fd, r.rel(), flags | O_CREAT | O_EXCL, 0666);
      if (fd.ok()) {
        created = true;
      } else if (errno == EEXIST && disposition != CreateDisposition::kCreateNew) {
        fd.fd = host::OpenBeneath(root_fd, r.rel(), flags);
      } else if (errno == EEXIST) {
        return Fail(err::kFileExists);
      }
    } else if (r.opened_fd >= 0) {
      fd.fd = r.release_opened();
      reused = true;
    } else {
      fd.fd = host::OpenBeneath(root_fd, r.rel(), flags);
    }
    if (!fd.ok()) return Fail(OpenErrno());
    struct stat st = r.st;  // of this very descriptor when Resolve opened it
    // A descriptor opened here may belong to a file that has changed or been replaced since
    // Resolve, so its type, mode and size are read afresh.
    if (!reused) fstat(fd.fd, &st);
    if (!S_ISREG(st.st_mode)) return Fail(err::kAccessDenied);
    old_size = static_cast<uint64_t>(st.st_size);
    if (!created) {
      // A read-only file or one marked as in ROM refuses writing and truncation, whatever the host
      // would allow.
      if (wants_write || truncate) {
        const host::StoredAttributes stored = host::ReadStoredAttributes(fd.fd);
        if (!(st.st_mode & S_IWUSR) || (stored.has_bits && (stored.bits & kAttrInRom))) {
          return Fail(err::kAccessDenied);
        }
      }
      if (host::ShareConflicts(fd.fd, access, share)) return Fail(err::kSharingViolation);
    }
    if (ErrorCode e = host::AcquireShareLocks(fd.fd, access, share)) return Fail(e);
  }
  // The device's clock may differ from the host's, so a new file gets its creation, access and
  // write times from the device.
  if (created) {
    const FileTime now = impl_->UtcNow();
    host::StoredAttributes stored;
    stored.has_bits = true;
    // Callers cannot set the ROM mark through the attributes; SetInRom does that.
    stored.bits = (attributes & host::kStoredAttributeMask & ~kAttrInRom) | kAttrArchive;
    stored.has_creation = true;
    stored.creation_utc = now;
    (void)host::WriteStoredAttributes(fd.fd, stored);
    uint32_t ns = 0;
    const int64_t s = FileTimeToUnixSeconds(now, &ns);
    struct timespec times[2] = {{s, static_cast<long>(ns)}, {s, static_cast<long>(ns)}};
    futimens(fd.fd, times);
    // The mode counts for later opens only, so the creator can still write through the descriptor
    // it already has.
    if (attributes & kAttrReadOnly) fchmod(fd.fd, 0444);
  } else if (truncate) {
    // Reached only with the share locks held, so an open refused for sharing leaves the old
    // content whole.
    if (old_size > 0) {
      if (ftruncate(fd.fd, 0) != 0) return Fail(ErrorFromErrno(errno));
      r.volume->Release(old_size);
    }
    // Replacing a file gives it the caller's attributes; kTruncateExisting keeps the ones it had.
    if (disposition == CreateDisposition::kCreateAlways) {
      (void)host::WriteStoredBits(fd.fd, (attributes & host::kStoredAttributeMask & ~kAttrInRom) | kAttrArchive);
    }
  }
  std::unique_ptr<File> f(new File());
  f->fs_ = impl_.get();
  f->volume_ = r.volume;
  // Until here an early return closes the descriptor through Fd; from here on the File owns it.
  f->fd_ = fd.release();
  f->path_ = std::u16string(path);
  f->append_ = append;
  // Emptying a file that had content counts as a change, so Close stamps the time even if nothing
  // is written.
  f->written_ = truncate && !created && old_size > 0;
  // Not sharing for write means no other open may change the length, so File may trust its cached
  // figures. A read-only open with kShareRead sets size_known_ but not sole_writer_.
  f->sole_writer_ = wants_write && (share & kShareWrite) == 0;
  f->size_known_ = (share & kShareWrite) == 0;
  f->size_ = (created || truncate) ? 0 : old_size;
  *file = std::move(f);
  return err::kOk;
}

// Collects and sorts all matches at once; FindHandle::Next then walks that list, so later changes
// in the folder do not show up in a running search.
ErrorCode FileSystem::FindFirst(std::u16string_view pattern, std::unique_ptr<FindHandle>* handle,
                                FindData* first) {
  handle->reset();
  // \Docs\*.txt is cut at index 5 into \Docs and *.txt. For \*.txt the folder part is empty and
  // becomes the root; a pattern that ends in a separator lists everything.
  const size_t cut = pattern.find_last_of(u"\\/");
  if (cut == std::u16string_view::npos) return Fail(err::kBadPathname);
  std::u16string folder(pattern.substr(0, cut));
  if (folder.empty()) folder = u"\\";
  std::u16string name_pattern(pattern.substr(cut + 1));
  if (name_pattern.empty()) name_pattern = u"*";
  for (char16_t c : name_pattern) {
    if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|') {
      return Fail(err::kInvalidName);
    }
  }
  ResolvedPath r;
  if (ErrorCode e = impl_->Resolve(folder, &r)) return Fail(e);
  if (!r.exists) return Fail(r.missing_error());
  if (!S_ISDIR(r.st.st_mode)) return Fail(err::kPathNotFound);

  const int root_fd = r.volume->root_fd;
  const std::string rel = r.rel();
  std::vector<DirEntryInfo> names;
  if (ErrorCode e = ReadDirNames(root_fd, rel, &names)) return Fail(e);
  // Cards appear only in the listing of the store's root, where Resolve looks for them too.
  const bool store_root = r.is_root() && r.volume->card_name.empty();
  const std::vector<std::shared_ptr<Volume>> cards =
      store_root ? impl_->CardVolumes() : std::vector<std::shared_ptr<Volume>>{};

  auto h = std::unique_ptr<FindHandle>(new FindHandle());
  Fd dir_fd(host::OpenBeneath(root_fd, rel, O_PATH | O_DIRECTORY));
  if (!dir_fd.ok()) return Fail(OpenErrno());
  for (const auto& n : names) {
    if (!MatchNamePattern(name_pattern, n.name)) continue;
    // A store entry named like a card cannot be reached by path, so it is left out in favour of
    // the card's own entry.
    bool shadowed = false;
    for (const auto& c : cards) shadowed = shadowed || EqualsNoCase(c->card_name, n.name);
    if (shadowed) continue;
    // One statx and the attribute reads by name; links are skipped, never opened.
    struct stat st {};
    FileTime host_creation = 0;
    // An entry that cannot be examined, for instance because it was deleted after the listing, is
    // skipped and the search goes on.
    if (!host::StatEntry(dir_fd.fd, n.host_name, &st, &host_creation)) continue;
    if (S_ISLNK(st.st_mode)) {
      // The device has no links: following one could list a folder inside itself, or
      // another folder twice, without end.
      h->skipped_links_.push_back(n.name);
      continue;
    }
    // Sockets, pipes and device nodes of the host are not listed.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    const host::StoredAttributes stored = host::ReadStoredAttributesAt(dir_fd.fd, n.host_name);
    h->entries_.push_back(impl_->MakeFindData(st, stored, host_creation, n.host_name, false));
  }
  for (const auto& c : cards) {
    std::string host_name;
    if (!Utf16ToUtf8(c->card_name, &host_name)) continue;
    FindData d;
    struct stat st {};
    if (fstat(c->root_fd, &st) != 0) continue;
    // The name comes from the configuration, not from the host folder, and the last argument adds
    // the attribute of a mounted volume.
    d = impl_->MakeFindData(c->root_fd, st, host_name, true);
    if (MatchNamePattern(name_pattern, d.name)) h->entries_.push_back(std::move(d));
  }
  // The host lists names in no fixed order. Sorting ignores case, and names equal but for case are
  // ordered by their exact characters, so the result is repeatable.
  std::sort(h->entries_.begin(), h->entries_.end(), [](const FindData& a, const FindData& b) {
    const int c = CompareNoCase(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  if (h->entries_.empty()) return Fail(err::kNoMoreFiles);
  *first = h->entries_[0];
  // Entry 0 has just been handed out through `first`.
  h->next_ = 1;
  *handle = std::move(h);
  return 0;
}

ErrorCode FindHandle::Next(FindData* data) {
  if (next_ >= entries_.size()) return Fail(err::kNoMoreFiles);
  *data = entries_[next_++];
  return err::kOk;
}

// Opens the entry again so that its stat and stored attributes come from one object. A card's root
// has no parts, so its name is taken from the volume; the store's root has an empty name.
ErrorCode FileSystem::GetInfo(std::u16string_view path, FindData* data) {
  ResolvedPath r;
  if (ErrorCode e = impl_->Resolve(path, &r)) return Fail(e);
  if (!r.exists) return Fail(r.missing_error());
  Fd fd(host::OpenBeneath(r.volume->root_fd, r.rel(), O_PATH));
  if (!fd.ok()) return Fail(OpenErrno());
  struct stat st {};
  fstat(fd.fd, &st);
  std::string name = r.parts.empty() ? std::string() : r.leaf();
  if (r.is_card_root) Utf16ToUtf8(r.volume->card_name, &name);
  *data = impl_->MakeFindData(fd.fd, st, name, r.is_card_root);
  return err::kOk;
}

ErrorCode FileSystem::GetAttributes(std::u16string_view path, uint32_t* attributes) {
  FindData d;
  if (ErrorCode e = GetInfo(path, &d)) return e;
  *attributes = d.attributes;
  return err::kOk;
}

// Sets the attributes the caller may change and carries the ROM mark over from the stored bits.
// Read-only goes to the host mode for a file and into the stored bits for a folder.
ErrorCode FileSystem::SetAttributes(std::u16string_view path, uint32_t attributes) {
  ResolvedPath r;
  if (ErrorCode e = impl_->Resolve(path, &r)) return Fail(e);
  if (!r.exists) return Fail(r.missing_error());
  if (r.is_root()) return Fail(err::kAccessDenied);
  Fd fd(host::OpenBeneath(r.volume->root_fd, r.rel(), O_PATH));
  if (!fd.ok()) return Fail(OpenErrno());
  struct stat st {};
  fstat(fd.fd, &st);
  const host::StoredAttributes stored = host::ReadStoredAttributes(fd.fd);
  const uint32_t keep_rom = stored.has_bits ? (stored.bits & kAttrInRom) : 0;
  uint32_t bits = (attributes & host::kStoredAttributeMask & ~kAttrInRom) | keep_rom;
  if (S_ISDIR(st.st_mode)) bits |= attributes & kAttrReadOnly;
  if (ErrorCode e = host::WriteStoredBits(fd.fd, bits)) return Fail(e);
  if (!S_ISDIR(st.st_mode)) {
    // Setting read-only turns 0644 into 0444; clearing it turns 0444 back into 0644, with write
    // permission for the owner only.
    const mode_t mode = (attributes & kAttrReadOnly) ? (st.st_mode & 07777 & ~0222)
                                                     : ((st.st_mode & 07777) | S_IWUSR);
    if (chmod(ProcPath(fd.fd).c_str(), mode) != 0) return Fail(ErrorFromErrno(errno));
  }
  return err::kOk;
}

// Changes the ROM mark alone. A file without stored bits starts from archive, the value
// MakeFindData shows for it, so that storing bits for the first time does not lose it.
ErrorCode FileSystem::SetInRom(std::u16string_view path, bool in_rom) {
  ResolvedPath r;
  if (ErrorCode e = impl_->Resolve(path, &r)) return Fail(e);
  if (!r.exists) return Fail(r.missing_error());
  Fd fd(host::OpenBeneath(r.volume->root_fd, r.rel(), O_PATH));
  if (!fd.ok()) return Fail(OpenErrno());
  const host::StoredAttributes stored = host::ReadStoredAttributes(fd.fd);
  uint32_t bits = stored.has_bits ? stored.bits : kAttrArchive;
  bits = in_rom ? (bits | kAttrInRom) : (bits & ~kAttrInRom);
  return Fail(host::WriteStoredBits(fd.fd, bits));
}

ErrorCode FileSystem::SetTimes(std::u16string_view path, const FileTime* creation,
                               const FileTime* last_access, const FileTime* last_write) {
  ResolvedPath r;
  if (ErrorCode e = impl_->Resolve(path, &r)) return Fail(e);
  if (!r.exists) return Fail(r.missing_error());
  Fd fd(host::OpenBeneath(r.volume->root_fd, r.rel(), O_PATH));
  if (!fd.ok()) return Fail(OpenErrno());
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (last_access) times[0] = host::LocalFileTimeToTimespec(*last_access);
  if (last_write) times[1] = host::LocalFileTimeToTimespec(*last_write);
  // Goes by way of /proc because futimens does not accept an O_PATH descriptor; flags of 0 make
  // the call follow that link to the file.
  if (utimensat(AT_FDCWD, ProcPath(fd.fd).c_str(), times, 0) != 0) return Fail(ErrorFromErrno(errno));
  if (creation) return Fail(host::WriteCreationTime(fd.fd, LocalToUtc(*creation)));
  return err::kOk;
}

// Opens the parent in its stored spelling and creates just the last name in it, so the new folder
// lands in the folder that Resolve found.
ErrorCode FileSystem::CreateDirectory(std::u16string_view path) {
  ResolvedPath r;
  if (ErrorCode e = impl_->Resolve(path, &r)) return Fail(e);
  if (r.exists) return Fail(err::kAlreadyExists);
  if (!r.parent_exists) return Fail(err::kPathNotFound);
  Fd parent(host::OpenBeneath(r.volume->root_fd, r.parent_rel(), O_PATH | O_DIRECTORY));
  if (!parent.ok()) return Fail(OpenErrno());
  if (mkdirat(parent.fd, r.leaf().c_str(), 0777) != 0) return Fail(ErrorFromErrno(errno, true));
  return err::kOk;
}

ErrorCode FileSystem::RemoveDirectory(std::u16string_view path) {
  ResolvedPath r;
  if (ErrorCode e = impl_->Resolve(path, &r)) return Fail(e);
  if (!r.exists) return Fail(r.missing_error());
  if (r.is_root()) return Fail(err::kAccessDenied);
  if (!S_ISDIR(r.st.st_mode)) return Fail(err::kDirectory);
  Fd parent(host::OpenBeneath(r.volume->root_fd, r.parent_rel(), O_PATH | O_DIRECTORY));
  if (!parent.ok()) return Fail(OpenErrno());
  // Whether the folder is empty is left to the host, which decides and removes in one step; POSIX
  // allows either error code for a folder with content.
  if (unlinkat(parent.fd, r.leaf().c_str(), AT_REMOVEDIR) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST) return Fail(err::kDirNotEmpty);
    return Fail(ErrorFromErrno(errno));
  }
  return err::kOk;
}

ErrorCode FileSystem::DeleteFile(std::u16string_view path) {
  ResolvedPath r;
  if (ErrorCode e = impl_->Resolve(path, &r)) return Fail(e);
  if (!r.exists) return Fail(r.missing_error());
  if (r.is_root() || !S_ISREG(r.st.st_mode)) return Fail(err::kAccessDenied);
  // A real read descriptor, since lock calls do not work on an O_PATH one and OpenElsewhere has to
  // tell whether the file is in use.
  Fd fd(host::OpenBeneath(r.volume->root_fd, r.rel(), O_RDONLY));
  if (!fd.ok()) return Fail(OpenErrno());
  struct stat st {};
  fstat(fd.fd, &st);
  const host::StoredAttributes stored = host::ReadStoredAttributes(fd.fd);
  // The host lets a file be unlinked by the rights on its folder, so the file's own read-only
  // state has to be checked here.
  if (!(st.st_mode & S_IWUSR) || (stored.has_bits && (stored.bits & kAttrInRom))) {
    return Fail(err::kAccessDenied);
  }
  Fd parent(host::OpenBeneath(r.volume->root_fd, r.parent_rel(), O_PATH | O_DIRECTORY));
  if (!parent.ok()) return Fail(OpenErrno());
  {
    // Keeps another program from opening the file between the check and the unlink.
    FileSystemImpl::GuardScope guard(impl_.get());
    if (host::OpenElsewhere(fd.fd)) return Fail(err::kSharingViolation);
    if (unlinkat(parent.fd, r.leaf().c_str(), 0) != 0) return Fail(ErrorFromErrno(errno));
  }
  // The link count was read before the unlink. With a second hard link the data stays on the host,
  // so space is given back only when the last name goes.
  if (st.st_nlink <= 1) r.volume->Release(static_cast<uint64_t>(st.st_size));
  return err::kOk;
}

// Renames within a volume; between volumes it copies a file and deletes the original. An existing
// target is an error unless it is the source itself.
ErrorCode FileSystem::MoveFile(std::u16string_view from, std::u16string_view to) {
  ResolvedPath src, dst;
  if (ErrorCode e = impl_->Resolve(from, &src)) return Fail(e);
  if (ErrorCode e = impl_->Resolve(to, &dst)) return Fail(e);
  if (!src.exists) return Fail(src.missing_error());
  if (src.is_root() || dst.is_root()) return Fail(err::kAccessDenied);
  // Renaming \a.txt to \A.TXT resolves both paths to the same inode, which must not count as a
  // target in the way.
  const bool same_object = dst.exists && src.volume == dst.volume &&
                           src.st.st_dev == dst.st.st_dev && src.st.st_ino == dst.st.st_ino;
  if (dst.exists && !same_object) return Fail(err::kAlreadyExists);
  if (!dst.parent_exists) return Fail(err::kPathNotFound);
  const bool is_dir = S_ISDIR(src.st.st_mode);
  if (!is_dir && !S_ISREG(src.st.st_mode)) return Fail(err::kAccessDenied);

  Fd src_parent(host::OpenBeneath(src.volume->root_fd, src.parent_rel(), O_PATH | O_DIRECTORY));
  Fd dst_parent(host::OpenBeneath(dst.volume->root_fd, dst.parent_rel(), O_PATH | O_DIRECTORY));
  if (!src_parent.ok() || !dst_parent.ok()) return Fail(OpenErrno());
  // With a case-only rename the target name is the one asked for, not the one found.
  std::string dst_leaf = dst.leaf();
  if (same_object) {
    std::vector<std::u16string> parts;
    (void)SplitDevicePath(to, &parts);  // `to` resolved above
    Utf16ToUtf8(parts.back(), &dst_leaf);
  }

  // Only files are tested for the ROM mark; a folder leaves the probe empty.
  Fd probe;
  if (!is_dir) {
    probe.fd = host::OpenBeneath(src.volume->root_fd, src.rel(), O_RDONLY);
    if (!probe.ok()) return Fail(OpenErrno());
    const host::StoredAttributes stored = host::ReadStoredAttributes(probe.fd);
    if (stored.has_bits && (stored.bits & kAttrInRom)) return Fail(err::kAccessDenied);
  }
  if (src.volume == dst.volume) {
    // A file that another open holds moves with it (the holder keeps its handle under the
    // new name): this is how a file in use is replaced.
    FileSystemImpl::GuardScope guard(impl_.get());
    // RENAME_NOREPLACE makes the host refuse a target that appeared after Resolve. It must be off
    // for the same object, because source and target may then be the very same name.
    const unsigned flags = same_object ? 0 : RENAME_NOREPLACE;
    if (renameat2(src_parent.fd, src.leaf().c_str(), dst_parent.fd, dst_leaf.c_str(), flags) != 0) {
      if (errno == EEXIST) return Fail(err::kAlreadyExists);
      // The host answers EINVAL when a folder is to be moved into itself or one of its subfolders.
      if (errno == EINVAL) return Fail(err::kInvalidParameter);
      return Fail(ErrorFromErrno(errno));
    }
    return err::kOk;
  }
  if (is_dir) return Fail(err::kNotSameDevice);
  // Between volumes a file is copied, then the original removed.
  if (ErrorCode e = CopyFile(from, to, true)) return Fail(e);
  const ErrorCode e = DeleteFile(from);
  if (e != 0) {
    (void)DeleteFile(to);  // undo the copy; the delete's error is the one to report
    return Fail(e);
  }
  return err::kOk;
}

// Copies the content, then the creation and write times, then read-only. The source is opened with
// kShareRead, so no other program can open it for writing while the copy runs.
ErrorCode FileSystem::CopyFile(std::u16string_view from, std::u16string_view to, bool fail_if_exists) {
  std::unique_ptr<File> in, out;
  if (ErrorCode e = CreateFile(from, kGenericRead, kShareRead, CreateDisposition::kOpenExisting, 0, &in)) {
    return e;
  }
  FindData info;
  if (ErrorCode e = GetInfo(from, &info)) return e;
  const CreateDisposition disp =
      fail_if_exists ? CreateDisposition::kCreateNew : CreateDisposition::kCreateAlways;
  // Read-only is held back until the content is complete: DeleteFile refuses read-only files, so a
  // partial copy could not be removed.
  if (ErrorCode e = CreateFile(to, kGenericWrite, kShareNone, disp,
                               info.attributes & ~kAttrReadOnly & host::kStoredAttributeMask, &out)) {
    return e;
  }
  std::vector<uint8_t> buf(65536);
  ErrorCode result = 0;
  for (;;) {
    uint32_t got = 0;
    result = in->Read(buf.data(), static_cast<uint32_t>(buf.size()), &got);
    if (result != 0 || got == 0) break;
    uint32_t put = 0;
    result = out->Write(buf.data(), got, &put);
    if (result != 0) break;
  }
  // Must come before Close: setting the write time clears written_, and Close would otherwise
  // stamp the current time over the copied one.
  if (result == 0) result = out->SetTimes(&info.creation_time, nullptr, &info.last_write_time);
  // Closed before a possible DeleteFile, which refuses a file still in use. The first error is the
  // one kept.
  const ErrorCode closed = out->Close();
  if (result == 0) result = closed;
  if (result != 0) {
    (void)DeleteFile(to);  // a partial copy is worse than none; the copy's error is reported
    return Fail(result);
  }
  if (info.attributes & kAttrReadOnly) return SetAttributes(to, info.attributes & ~kAttrDirectory);
  return err::kOk;
}

// The path only selects the volume; the file or folder it names need not exist.
ErrorCode FileSystem::GetDiskFreeSpace(std::u16string_view path, DiskSpace* space) {
  ResolvedPath r;
  if (ErrorCode e = impl_->Resolve(path, &r)) return Fail(e);
  struct statvfs vfs {};
  if (fstatvfs(r.volume->root_fd, &vfs) != 0) return Fail(ErrorFromErrno(errno));
  DiskSpace s;
  s.free_bytes_available = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  s.total_bytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  s.total_free_bytes = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
  if (r.volume->capacity > 0) {
    const uint64_t used = r.volume->MeasureUsed();
    // The configured capacity and the host's free space both limit the answer. With a capacity of
    // 1000 and 400 used the room is 600; if the host has 500 free, 500 is reported. Use beyond the
    // capacity gives 0 and does not wrap around.
    const uint64_t room = used < r.volume->capacity ? r.volume->capacity - used : 0;
    s.total_bytes = r.volume->capacity;
    s.free_bytes_available = std::min(s.free_bytes_available, room);
    s.total_free_bytes = std::min(s.total_free_bytes, room);
  }
  *space = s;
  return err::kOk;
}

// Also answers for a path that does not exist: the folders found carry their stored spelling and
// the rest the caller's, so existence has to be checked separately.
ErrorCode FileSystem::HostPath(std::u16string_view path, std::string* host_path) {
  ResolvedPath r;
  if (ErrorCode e = impl_->Resolve(path, &r)) return Fail(e);
  *host_path = r.volume->host_root;
  if (!r.parts.empty()) {
    host_path->push_back('/');
    host_path->append(r.rel());
  }
  return err::kOk;
}

}  // namespace talvo::platform
