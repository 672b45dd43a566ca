/*
 * Carries out the I/O of one open file on a host descriptor that FileSystem::CreateFile has put
 * into the object. Growth is booked with the volume before bytes are written, and handed back when
 * it goes unused or the file shrinks. position_ and size_ mirror the host's offset and length, so
 * that a handle whose share mode shuts out other writers need not ask the host. written_ remembers
 * that the content changed, and Close then stamps the device's time while the descriptor is still
 * open. After Close, fd_ is -1 and the other operations fail with kInvalidHandle.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock/clock.h"
#include "platform/fs/file_system.h"
#include "platform/fs/file_system_impl.h"
#include "platform/host_error.h"
#include "platform/fs/host_fs.h"
#include "platform/thread/last_error.h"

namespace talvo::platform {

File::~File() {
  (void)Close();  // a destructor has nobody to report to; callers that care close first
}

// Loops until `size` bytes have arrived or the file ends. Reaching the end is a success with a
// smaller *read, and a read at the end gives kOk with 0.
ErrorCode File::Read(void* buffer, uint32_t size, uint32_t* read) {
  *read = 0;
  if (fd_ < 0) return Fail(err::kInvalidHandle);
  auto* p = static_cast<uint8_t*>(buffer);
  while (*read < size) {
    const ssize_t n = ::read(fd_, p + *read, size - *read);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(ErrorFromErrno(errno));
    }
    // For the test below: if 100 bytes were wanted and 60 came, *read is 60, and taking the 60 off
    // again gives the count before this call, so 60 < 100 ends the loop.
    if (n == 0) break;
    *read += static_cast<uint32_t>(n);
    // A regular file reads short only at its end: asking again would just say so.
    if (static_cast<uint32_t>(n) < size - (*read - static_cast<uint32_t>(n))) break;
  }
  position_ += *read;
  return err::kOk;
}

// On a volume that is nearly full the part that fits is written and kDiskFull returned, with
// *written telling how far it got.
ErrorCode File::Write(const void* data, uint32_t size, uint32_t* written) {
  *written = 0;
  if (fd_ < 0) return Fail(err::kInvalidHandle);
  if (size == 0) return err::kOk;
  uint64_t current_size = size_;
  uint64_t pos = position_;
  // While others may write, the cached length can be out of date, so the host is asked for the
  // length and offset.
  if (!sole_writer_) {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return Fail(ErrorFromErrno(errno));
    current_size = static_cast<uint64_t>(st.st_size);
    if (!append_) {
      const off_t at = lseek(fd_, 0, SEEK_CUR);
      if (at < 0) return Fail(ErrorFromErrno(errno));
      pos = static_cast<uint64_t>(at);
    }
  }
  // With O_APPEND the host puts the data at the end wherever the offset stands, so the growth is
  // counted from there.
  if (append_) pos = current_size;
  const uint64_t end = pos + size;
  // Only bytes past the present end cost space. In a file of 100 bytes, 30 bytes written at 90 end
  // at 120 and grow it by 20; if 5 are granted, short_by is 15 and 15 of the 30 bytes may be
  // written.
  const uint64_t growth = end > current_size ? end - current_size : 0;
  const uint64_t granted = volume_->Reserve(growth);
  uint64_t allowed = size;
  if (granted < growth) {
    const uint64_t short_by = growth - granted;
    // After a seek far past the end the gap counts as growth too, so the shortage can exceed
    // `size`; without this test the subtraction would wrap around.
    allowed = short_by >= size ? 0 : size - short_by;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  ErrorCode result = 0;
  while (*written < allowed) {
    const ssize_t n = ::write(fd_, p + *written, static_cast<size_t>(allowed - *written));
    if (n < 0) {
      if (errno == EINTR) continue;
      result = ErrorFromErrno(errno);
      break;
    }
    *written += static_cast<uint32_t>(n);
  }
  if (*written > 0) written_ = true;
  // Give back what was reserved but not written.
  const uint64_t new_end = pos + *written;
  position_ = new_end;
  if (new_end > size_) size_ = new_end;
  const uint64_t used_growth = new_end > current_size ? new_end - current_size : 0;
  if (granted > used_growth) volume_->Release(granted - used_growth);
  if (result == 0 && *written < size) result = err::kDiskFull;
  return Fail(result);
}

// Seeking past the end is allowed and leaves the length alone; the file grows only with a later
// Write or SetEndOfFile.
ErrorCode File::Seek(int64_t distance, SeekOrigin origin, uint64_t* new_position) {
  if (fd_ < 0) return Fail(err::kInvalidHandle);
  const int whence = origin == SeekOrigin::kBegin ? SEEK_SET
                     : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
  const off_t at = lseek(fd_, static_cast<off_t>(distance), whence);
  if (at < 0) return Fail(errno == EINVAL ? 131 /* negative seek */ : ErrorFromErrno(errno));
  position_ = static_cast<uint64_t>(at);
  if (new_position) *new_position = static_cast<uint64_t>(at);
  return err::kOk;
}

ErrorCode File::GetSize(uint64_t* size) {
  if (fd_ < 0) return Fail(err::kInvalidHandle);
  // Both flags mean that no other open may write, so size_ can change only through this handle.
  if (sole_writer_ || size_known_) {
    *size = size_;
    return err::kOk;
  }
  struct stat st {};
  if (fstat(fd_, &st) != 0) return Fail(ErrorFromErrno(errno));
  *size = static_cast<uint64_t>(st.st_size);
  return err::kOk;
}

// Cuts or extends the file at the current offset. Unlike Write it takes the whole growth or
// nothing: a partial grant is returned and the length stays.
ErrorCode File::SetEndOfFile() {
  if (fd_ < 0) return Fail(err::kInvalidHandle);
  struct stat st {};
  if (fstat(fd_, &st) != 0) return Fail(ErrorFromErrno(errno));
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return Fail(ErrorFromErrno(errno));
  const uint64_t old_size = static_cast<uint64_t>(st.st_size);
  const uint64_t new_size = static_cast<uint64_t>(at);
  if (new_size > old_size) {
    const uint64_t growth = new_size - old_size;
    const uint64_t granted = volume_->Reserve(growth);
    if (granted < growth) {
      volume_->Release(granted);
      return Fail(err::kDiskFull);
    }
  }
  if (ftruncate(fd_, at) != 0) return Fail(ErrorFromErrno(errno));
  if (new_size < old_size) volume_->Release(old_size - new_size);
  size_ = new_size;
  written_ = true;
  return err::kOk;
}

ErrorCode File::GetTimes(FileTime* creation, FileTime* last_access, FileTime* last_write) {
  if (fd_ < 0) return Fail(err::kInvalidHandle);
  struct stat st {};
  if (fstat(fd_, &st) != 0) return Fail(ErrorFromErrno(errno));
  // A creation time stored with the file goes before the one the host reports.
  if (creation) {
    const host::StoredAttributes stored = host::ReadStoredAttributes(fd_);
    *creation = UtcToLocal(stored.has_creation ? stored.creation_utc : host::HostCreationTime(fd_, st));
  }
  if (last_access) *last_access = UtcToLocal(host::StatTimeToFileTime(st.st_atim));
  if (last_write) *last_write = UtcToLocal(host::StatTimeToFileTime(st.st_mtim));
  return err::kOk;
}

ErrorCode File::SetTimes(const FileTime* creation, const FileTime* last_access,
                         const FileTime* last_write) {
  if (fd_ < 0) return Fail(err::kInvalidHandle);
  // UTIME_OMIT leaves a time as it is, so a null argument changes nothing.
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (last_access) times[0] = host::LocalFileTimeToTimespec(*last_access);
  if (last_write) times[1] = host::LocalFileTimeToTimespec(*last_write);
  if (futimens(fd_, times) != 0) return Fail(ErrorFromErrno(errno));
  if (creation) {
    if (ErrorCode e = host::WriteCreationTime(fd_, LocalToUtc(*creation))) return Fail(e);
  }
  if (last_write) written_ = false;  // the caller's time stands
  return err::kOk;
}

ErrorCode File::Flush() {
  if (fd_ < 0) return Fail(err::kInvalidHandle);
  // EINVAL means the descriptor does not support syncing, which is no failure for the caller.
  if (fdatasync(fd_) != 0 && errno != EINVAL) return Fail(ErrorFromErrno(errno));
  return err::kOk;
}

ErrorCode File::Close() {
  // A second Close succeeds without doing anything, so the destructor may follow an explicit one.
  if (fd_ < 0) return err::kOk;
  if (written_) {
    // A file changed on the device carries the device's time, not the host's.
    const FileTime now = fs_->UtcNow();
    uint32_t ns = 0;
    const int64_t s = FileTimeToUnixSeconds(now, &ns);
    struct timespec times[2] = {{0, UTIME_OMIT}, {s, static_cast<long>(ns)}};
    futimens(fd_, times);
  }
  // Closing the descriptor releases its share-mode locks.
  const int rc = ::close(fd_);
  // Given up whatever close returned: Linux frees the number even on EINTR, and closing it again
  // could hit a file opened since.
  fd_ = -1;
  volume_.reset();
  if (rc != 0 && errno != EINTR) return Fail(ErrorFromErrno(errno));
  return err::kOk;
}

}  // namespace talvo::platform
