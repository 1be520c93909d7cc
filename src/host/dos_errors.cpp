/*
 * Turns host errno values into DOS error numbers through one switch, and those numbers into words
 * through a small table searched in order. Every number the switch can return has a row; 100 and
 * 203 have rows too, though no errno maps to them.
 */
#include "host/dos_errors.h"

#include <cerrno>

namespace brdshufl::host {
namespace {

struct Reason {
  int Code;
  std::string_view Words;
};

constexpr Reason kReasons[] = {
    {kFileNotFound, "file not found"},
    {kPathNotFound, "path not found"},
    {kTooManyOpenFiles, "too many open files"},
    {kAccessDenied, "permission denied"},
    {kNotSameDevice, "not the same device"},
    {kReadPastEnd, "read past the end of the file"},
    {kDiskWriteError, "disk full or write error"},
    {kFileNotOpen, "file not open"},
    {kDriveNotReady, "drive not ready"},
    {kHardwareFailure, "device error"},
    {kHeapOverflow, "out of memory"},
};

}  // namespace

int DosErrorFromErrno(int err, IoKind kind) {
  switch (err) {
    case ENOENT:
      // A missing directory inside the path arrives as ENOENT too and gives 2; DirectoryDosError
      // turns that into 3 itself.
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
#ifdef EDQUOT  // not on Windows
    case EDQUOT:
#endif
    case EFBIG:
      return kDiskWriteError;
    case EBADF:
      return kFileNotOpen;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM  // not on Windows
    case ENOMEDIUM:
#endif
      return kDriveNotReady;
    case EIO:
      return kHardwareFailure;
    default:
      // Only here does `kind` count: EINVAL gives 101 for a write and 162 otherwise. Zero lands
      // here too, so callers must test for success first.
      return kind == IoKind::kWrite ? kDiskWriteError : kHardwareFailure;
  }
}

std::string_view DosErrorReason(int code) {
  for (const Reason& reason : kReasons) {
    if (reason.Code == code) return reason.Words;
  }
  return "input/output error";
}

}  // namespace brdshufl::host
