#include "host/dos_errors.h"

#include <cerrno>

namespace brdshufl::host {

int DosErrorFromErrno(int err, IoKind kind) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case EEXIST:
    case ENOTEMPTY:
      return kAccessDenied;
    case EXDEV:
      return kNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteError;
    case EBADF:
      return kFileNotOpen;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kDriveNotReady;
    case EIO:
      return kHardwareFailure;
    default:
      return kind == IoKind::kWrite ? kDiskWriteError : kHardwareFailure;
  }
}

}  // namespace brdshufl::host
