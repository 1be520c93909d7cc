/*
 * Takes a flock on a read-only descriptor of the directory itself and moves that descriptor into
 * the caller's DirectoryLock, so the lock lasts as long as the descriptor stays open.
 */
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <string>

#include "host/directory_lock.h"
#include "host/file_seam.h"

namespace brdshufl::host {

LockResult LockDirectory(const HostPath& dir, LockKind kind, DirectoryLock& held) {
  if (dir.UnmappedDrive != 0) return LockResult::kNoDirectory;
  const std::string path = RealPathOf(dir);
  Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    return errno == ENOENT || errno == ENOTDIR ? LockResult::kNoDirectory
                                               : LockResult::kUnsupported;
  }
  int error = BeginFilteredOperation("lock", path);
  if (error == 0) {
    const int operation = kind == LockKind::kExclusive ? LOCK_EX : LOCK_SH;
    if (::flock(fd.get(), operation | LOCK_NB) != 0) error = errno;
  }
  // An injected error and flock's own arrive in the same variable and so map alike; on both
  // refusals `fd` closes here and `held` stays untouched.
  if (error == EWOULDBLOCK) return LockResult::kBusy;
  if (error != 0) return LockResult::kUnsupported;
  held = DirectoryLock(std::move(fd));
  return LockResult::kTaken;
}

}  // namespace brdshufl::host
