/*
 * One switch folds many errno values into fewer program numbers, and the raising function throws
 * whatever it yields.
 */
#include "platform/hostfs/host_errors.h"

#include <cerrno>

#include "platform/fs/dos_error.h"

namespace qv {

int ErrorNumberFor(int hostErrno) {
  switch (hostErrno) {
    case ENOENT:
      return err::kFileNotFound;
    case ENOTDIR:
      return err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return err::kPermissionDenied;
    case ENOSPC:
    // A spent quota or a file size limit stops a write even while the disk has room.
    case EDQUOT:
    case EFBIG:
      return err::kDiskFull;
    case EMFILE:
    case ENFILE:
      return err::kTooManyFiles;
    case EIO:
      return err::kDiskError;
    case ENOMEM:
      return err::kOutOfMemory;
    case ENODEV:
    case ENXIO:
      return err::kDeviceUnavailable;
    case ENOMEDIUM:
      return err::kDiskNotReady;
    case ENAMETOOLONG:
    case EILSEQ:
      return err::kBadFileName;
    case EEXIST:
    // POSIX lets a non-empty directory be reported by either value, so both give one number.
    case ENOTEMPTY:
      return err::kFileExists;
    case EXDEV:
      return err::kRenameAcrossDisks;
    // Every unlisted value ends here, even 0, so the result alone never proves that a call failed.
    default:
      return err::kPathFileAccess;
  }
}

void RaiseHostError(int hostErrno) {
  throw DosError(ErrorNumberFor(hostErrno));
}

}  // namespace qv
