/*
 * Maps errno values to device error codes with one switch; several host causes share a code, and
 * an unlisted value becomes a general failure.
 */
#include "platform/host_error.h"

#include <cerrno>

namespace talvo::platform {

ErrorCode ErrorFromErrno(int e, bool for_path) {
  switch (e) {
    // Callers come here after a failure, so an errno of 0 must not turn into success.
    case 0: return err::kGenFailure;
    // for_path matters for this value alone; ENOTDIR gives path not found either way.
    case ENOENT: return for_path ? err::kPathNotFound : err::kFileNotFound;
    case ENOTDIR: return err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EXDEV:   // a path that would leave its volume
    case ELOOP:
      return err::kAccessDenied;
    case EEXIST: return err::kAlreadyExists;
    case ENOTEMPTY: return err::kDirNotEmpty;
    case ENOSPC:
    case EDQUOT:
      return err::kDiskFull;
    case EROFS: return err::kWriteProtect;
    case EBUSY:
    case ETXTBSY:
      return err::kSharingViolation;
    // fcntl can report a byte range locked by another holder this way.
    case EAGAIN: return err::kLockViolation;
    case ENAMETOOLONG: return err::kFilenameTooLong;
    case EMFILE:
    case ENFILE:
      return err::kTooManyOpenFiles;
    case ENOMEM: return err::kNotEnoughMemory;
    case EIO: return err::kReadFault;
    case EFBIG: return err::kFileTooLarge;
    case EINVAL: return err::kInvalidParameter;
    case EBADF: return err::kInvalidHandle;
    case ENOTSUP: return err::kNotSupported;
    case ENODEV:
    case ENXIO:
      return err::kNotReady;
    case EILSEQ: return err::kInvalidName;
    case ESPIPE: return err::kSeek;
    case EPIPE: return err::kBrokenPipe;
    case ETIMEDOUT: return err::kTimeout;
    default: return err::kGenFailure;
  }
}

}  // namespace talvo::platform
