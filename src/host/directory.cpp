/*
 * Probes, enters and lists directories, reporting failures as DOS error numbers, either returned
 * or thrown as a RunError. The probe, the change and the listing share one order of steps: resolve
 * the path, announce the operation to the fault seam, then report a resolution error, then an
 * injected one, and only then touch the directory. ChangeDirectory goes through
 * TryChangeDirectory, so it stays a single operation.
 */
#include "host/directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/directory_listing.h"
#include "host/dos_errors.h"
#include "host/file_seam.h"
#include "host/run_end.h"

namespace brdshufl::host {
namespace {

// A directory that does not exist is a path not found (3), as DOS reports it for a directory.
int DirectoryError(int err) {
  return err == ENOENT ? kPathNotFound : DosErrorFromErrno(err, IoKind::kOther);
}

bool HasExtension(std::string_view name, std::string_view extension) {
  // The 2 stands for the dot and one base character: with "mnu" a name needs five characters, so
  // ".mnu" is refused. It also keeps the subtraction below from wrapping around.
  if (name.size() < extension.size() + 2) return false;
  const size_t dot = name.size() - extension.size() - 1;
  return name[dot] == '.' && EqualIgnoringCase(name.substr(dot + 1), extension);
}

}  // namespace

int ProbeEnterDirectory(const HostPath& dir) {
  const ResolvedPath resolved = ResolvePath(dir, "probe");
  // Called before the resolution error is looked at, so that a path that does not resolve still
  // passes through the seam as an operation.
  const int injected = BeginFileOperation("probe", resolved.path);
  if (resolved.error != 0) return resolved.error;
  if (injected != 0) return DirectoryError(injected);
  struct stat info {};
  if (::stat(resolved.path.c_str(), &info) != 0) return DirectoryError(errno);
  // An entry that is there but is no directory gives the same error as a missing one.
  if (!S_ISDIR(info.st_mode)) return kPathNotFound;
  if (::access(resolved.path.c_str(), X_OK) != 0) return DirectoryError(errno);
  return 0;
}

int TryChangeDirectory(const HostPath& dir) {
  const ResolvedPath resolved = ResolvePath(dir, "chdir");
  const int injected = BeginFileOperation("chdir", resolved.path);
  if (resolved.error != 0) return resolved.error;
  if (injected != 0) return DirectoryError(injected);
  if (::chdir(resolved.path.c_str()) != 0) return DirectoryError(errno);
  return 0;
}

void ChangeDirectory(const HostPath& dir) {
  if (const int error = TryChangeDirectory(dir); error != 0) {
    throw RunError(error, FileLocation("chdir", dir));
  }
}

std::vector<std::string> ListEntriesWithExtension(const HostPath& dir, std::string_view extension) {
  const ResolvedPath resolved = ResolvePath(dir, "search");
  const std::string location = "search " + resolved.path;
  const int injected = BeginFileOperation("search", resolved.path);
  if (resolved.error != 0) throw RunError(resolved.error, location);
  if (injected != 0) throw RunError(DirectoryError(injected), location);
  DIR* stream = ::opendir(resolved.path.c_str());
  if (stream == nullptr) throw RunError(DirectoryError(errno), location);
  std::vector<std::string> names;
  int err = 0;
  while (true) {
    // readdir returns null both at the end and on failure; only errno tells them apart, so it must
    // be zero before each call.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      // Kept aside because closedir may change errno; the throw waits until the stream is closed.
      err = errno;
      break;
    }
    if (HasExtension(entry->d_name, extension)) names.emplace_back(entry->d_name);
  }
  ::closedir(stream);
  if (err != 0) throw RunError(DirectoryError(err), location);
  // readdir promises no order, so sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace brdshufl::host
