// Windows locks no directory; the lock is a byte-range lock (LockFileEx) on BRDSHUFL.LCK, a
// hidden empty file in the directory, which the first exclusive run makes and which stays there
// between runs. Windows drops the lock when its handle closes, and so when the process ends,
// however it ends. A shared run finding no BRDSHUFL.LCK is kTaken with no lock held.
#include <windows.h>
// After windows.h:
#include <io.h>

#include <cerrno>
#include <string>

#include "host/directory_lock.h"
#include "host/file_seam.h"
#include "host/text_windows.h"
#include "host/windows_errors.h"

namespace brdshufl::host {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The lock file: created by a run that takes the lock exclusive (it changes the installation
// anyway); a shared one, which writes nothing, opens the one that is there.
HANDLE OpenLockFile(const std::wstring& path, LockKind kind) {
  if (kind == LockKind::kShared) {
    return ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_HIDDEN, nullptr);
}

}  // namespace

LockResult LockDirectory(const HostPath& dir, LockKind kind, DirectoryLock& held) {
  if (dir.UnmappedDrive != 0) return LockResult::kNoDirectory;
  const std::string path = RealPathOf(dir);
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    const DWORD code = ::GetLastError();
    return attributes != INVALID_FILE_ATTRIBUTES || code == ERROR_FILE_NOT_FOUND ||
                   code == ERROR_PATH_NOT_FOUND
               ? LockResult::kNoDirectory
               : LockResult::kUnsupported;
  }
  const HANDLE handle =
      OpenLockFile(WidePath(path + (path.ends_with('/') ? "" : "/") + "BRDSHUFL.LCK"), kind);
  Fd fd;
  if (handle != INVALID_HANDLE_VALUE) {
    fd = Fd(::_open_osfhandle(reinterpret_cast<intptr_t>(handle), 0));
    if (!fd.valid()) {
      ::CloseHandle(handle);
      return LockResult::kUnsupported;
    }
  } else if (kind != LockKind::kShared || ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    return LockResult::kUnsupported;
  }
  // Without a lock file no run that changes the installation has been made here, so none holds
  // the lock; a shared run then goes on without one rather than write the file.
  int error = BeginFilteredOperation("lock", path);
  if (error == 0 && fd.valid()) {
    OVERLAPPED at{};
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!::LockFileEx(handle, flags, 0, 1, 0, &at)) {
      const DWORD code = ::GetLastError();
      error = code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING
                  ? EWOULDBLOCK
                  : ErrnoFromWindowsError(code);
    }
  }
  if (error == EWOULDBLOCK) return LockResult::kBusy;
  if (error != 0) return LockResult::kUnsupported;
  if (fd.valid()) held = DirectoryLock(std::move(fd));
  return LockResult::kTaken;
}

}  // namespace brdshufl::host
