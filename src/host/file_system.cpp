/*
 * Erases files and asks whether a directory takes new ones. Both first resolve the path ignoring
 * letter case, then report to the fault seam, and act on the path only when neither gave an error.
 * TryRemoveFile and ProbeDirectory return DOS error numbers; RemoveFile and CurrentDirectory throw
 * RunError instead.
 */
#include "host/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "host/directory_listing.h"
#include "host/dos_errors.h"
#include "host/fd.h"
#include "host/file_handle.h"
#include "host/file_seam.h"
#include "host/run_end.h"

namespace brdshufl::host {

void RemoveFile(const HostPath& path) {
  if (const int error = TryRemoveFile(path); error != 0) {
    throw RunError(error, FileLocation("erase", path));
  }
}

int TryRemoveFile(const HostPath& path) {
  const ResolvedPath resolved = ResolvePath(path, "erase");
  const int injected = BeginFileOperation("erase", resolved.path);
  // The seam has been told of the operation by now, even for a path that does not resolve; the
  // path's own error wins over an injected one.
  if (resolved.error != 0) return resolved.error;
  if (injected != 0) return DosErrorFromErrno(injected, IoKind::kOther);
  struct stat info {};
  // lstat() does not follow links, so a link to a directory is unlinked like a file.
  if (::lstat(resolved.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return kAccessDenied;
  if (::unlink(resolved.path.c_str()) != 0) return DosErrorFromErrno(errno, IoKind::kOther);
  NoteNameRemoved(resolved.path);
  return 0;
}

int ProbeDirectory(const HostPath& dir) {
  const ResolvedPath resolved = ResolvePath(dir, "probe");
  const int injected = BeginFileOperation("probe", resolved.path);
  if (resolved.error != 0) return resolved.error;
  if (injected != 0) return DosErrorFromErrno(injected, IoKind::kOpen);
  const int err = DirectoryAccessError(resolved.path.empty() ? "." : resolved.path);
  if (err == 0) return 0;
  return err == ENOENT || err == ENOTDIR ? kPathNotFound : DosErrorFromErrno(err, IoKind::kOpen);
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) {
    throw RunError(DosErrorFromErrno(errno, IoKind::kOther), "query current directory");
  }
  return buffer;
}

}  // namespace brdshufl::host
