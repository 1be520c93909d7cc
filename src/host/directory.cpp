/*
 * Runs directory operations in one fixed order: resolve the path, announce the operation to the
 * fault seam, report a resolution error or else an injected one, and only then turn to the host.
 * Host errors become DOS error numbers, which the probe and TryChangeDirectory return and the
 * other two calls throw as RunError.
 */
#include "host/directory.h"

#include <algorithm>
#include <cerrno>

#include "host/directory_listing.h"
#include "host/dos_errors.h"
#include "host/file_seam.h"
#include "host/native_fs.h"
#include "host/run_end.h"

namespace brdshufl::host {
namespace {

// A directory that does not exist is a path not found (3), as DOS reports it for a directory.
int DirectoryError(int err) {
  return err == ENOENT ? kPathNotFound : DosErrorFromErrno(err, IoKind::kOther);
}

bool HasExtension(std::string_view name, std::string_view extension) {
  // The 2 stands for the dot and one base character: with the extension "abc", ".abc" is too short
  // at 4, while "x.abc" passes with its dot at index 1.
  if (name.size() < extension.size() + 2) return false;
  const size_t dot = name.size() - extension.size() - 1;
  return name[dot] == '.' && EqualIgnoringCase(name.substr(dot + 1), extension);
}

}  // namespace

int ProbeEnterDirectory(const HostPath& dir) {
  const ResolvedPath resolved = ResolvePath(dir, "probe");
  // Called before the resolution error is looked at, so a path that does not resolve still counts
  // as an operation.
  const int injected = BeginFileOperation("probe", resolved.Path);
  if (resolved.Error != 0) return resolved.Error;
  if (injected != 0) return DirectoryError(injected);
  native::Status info;
  if (const int err = native::StatPath(resolved.Path, native::Follow::kLinks, info); err != 0) {
    return DirectoryError(err);
  }
  // An existing entry that is not a directory is reported just like a missing one.
  if (!info.Directory) return kPathNotFound;
  if (const int err = native::SearchAccess(resolved.Path); err != 0) return DirectoryError(err);
  return 0;
}

int TryChangeDirectory(const HostPath& dir) {
  const ResolvedPath resolved = ResolvePath(dir, "chdir");
  const int injected = BeginFileOperation("chdir", resolved.Path);
  if (resolved.Error != 0) return resolved.Error;
  if (injected != 0) return DirectoryError(injected);
  if (const int err = native::ChangeDirectory(resolved.Path); err != 0) return DirectoryError(err);
  return 0;
}

void ChangeDirectory(const HostPath& dir) {
  if (const int error = TryChangeDirectory(dir); error != 0) {
    throw RunError(error, FileLocation("chdir", dir));
  }
}

std::vector<std::string> ListEntriesWithExtension(const HostPath& dir, std::string_view extension) {
  const ResolvedPath resolved = ResolvePath(dir, "search");
  const std::string location = "search " + resolved.Path;
  const int injected = BeginFileOperation("search", resolved.Path);
  if (resolved.Error != 0) throw RunError(resolved.Error, location);
  if (injected != 0) throw RunError(DirectoryError(injected), location);
  // Through the names kept of the directory, which the resolution of its files then uses.
  std::string listed = resolved.Path;
  // Listings are kept under names without a trailing slash, so "/menus/" has to become "/menus" to
  // share the kept one; a root such as "/" keeps its slash.
  if (listed.size() > std::max<size_t>(native::RootLength(listed), 1) && listed.back() == '/') {
    listed.pop_back();
  }
  int err = 0;
  std::vector<std::string> names = EntriesOf(listed, err);
  if (err != 0) throw RunError(DirectoryError(err), location);
  // Works on a copy of the names, so the kept listing stays whole; they come from a hash table in
  // no useful order, hence the sort.
  std::erase_if(names, [&](const std::string& name) { return !HasExtension(name, extension); });
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace brdshufl::host
