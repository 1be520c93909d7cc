/*
 * Removes files, probes directories and tells the current directory, turning errno values into DOS
 * error numbers. Removal and probe resolve the path, report to the fault seam, and then let a
 * resolution error win over an injected fault, and that over the host's answer.
 */
#include "host/file_system.h"

#include <cerrno>

#include "host/directory_listing.h"
#include "host/dos_errors.h"
#include "host/fd.h"
#include "host/file_handle.h"
#include "host/file_seam.h"
#include "host/native_fs.h"
#include "host/run_end.h"

namespace brdshufl::host {

void RemoveFile(const HostPath& path) {
  if (const int error = TryRemoveFile(path); error != 0) {
    throw RunError(error, FileLocation("erase", path));
  }
}

int TryRemoveFile(const HostPath& path) {
  const ResolvedPath resolved = ResolvePath(path, "erase");
  // Comes before the check of resolved.Error, so an operation on a path that does not resolve is
  // reported to the seam as well.
  const int injected = BeginFileOperation("erase", resolved.Path);
  if (resolved.Error != 0) return resolved.Error;
  if (injected != 0) return DosErrorFromErrno(injected, IoKind::kOther);
  // Links are not followed: a directory is refused here, but a symbolic link to one goes on to the
  // removal. So does an entry whose status cannot be read, and the removal then supplies the
  // error.
  native::Status info;
  if (native::StatPath(resolved.Path, native::Follow::kNoLinks, info) == 0 && info.Directory &&
      !info.Link) {
    return kAccessDenied;
  }
  if (const int err = native::RemoveFile(resolved.Path); err != 0) {
    return DosErrorFromErrno(err, IoKind::kOther);
  }
  NoteNameRemoved(resolved.Path);
  return 0;
}

int ProbeDirectory(const HostPath& dir) {
  const ResolvedPath resolved = ResolvePath(dir, "probe");
  const int injected = BeginFileOperation("probe", resolved.Path);
  if (resolved.Error != 0) return resolved.Error;
  if (injected != 0) return DosErrorFromErrno(injected, IoKind::kOpen);
  const int err = DirectoryAccessError(resolved.Path.empty() ? "." : resolved.Path);
  if (err == 0) return 0;
  // A missing directory and a path that runs through a file both count as a path not found.
  return err == ENOENT || err == ENOTDIR ? kPathNotFound : DosErrorFromErrno(err, IoKind::kOpen);
}

std::string CurrentDirectory() {
  std::string dir;
  if (const int err = native::CurrentDirectory(dir); err != 0) {
    throw RunError(DosErrorFromErrno(err, IoKind::kOther), "query current directory");
  }
  return dir;
}

}  // namespace brdshufl::host
