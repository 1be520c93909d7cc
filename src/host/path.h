// How the installation's DOS paths meet the host's file system: drive letters, both
// separators, and names that ignore letter case.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/run_end.h"

namespace brdshufl::host {

// The value of an environment variable, empty when it is not set.
using EnvLookup = std::function<std::string(std::string_view name)>;

// A file or directory name on the host.
struct HostPath {
  // The absolute host path, with "/" as its separator; or, when `unmapped_drive` is set, the
  // DOS path as it was given.
  std::string text;
  // The drive letter of a DOS path for which no DOSDRIVE_X variable is set (0 for none). Such a
  // path names nothing: every open of it fails as a path that does not exist.
  char unmapped_drive = 0;

  // The plain concatenation of this path and `name`.
  HostPath Join(std::string_view name) const { return {text + std::string(name), unmapped_drive}; }

  bool operator==(const HostPath&) const = default;
};

// The file `name` in the absolute directory `dir`, written without a trailing separator.
inline HostPath FileInDirectory(const std::string& dir, std::string_view name) {
  return {dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name), 0};
}

// True for "\" and "/".
bool IsSeparator(char c);

// True when `path` ends with "\" or "/".
bool EndsWithSeparator(std::string_view path);

// Maps a host path or a DOS path onto the host. "\" and "/" are both separators; a leading "X:"
// stands for the directory named by DOSDRIVE_X (the letter in upper case); a path that does not
// start with a separator is relative to `start_dir`, an absolute host directory.
HostPath MapDosPath(std::string_view path, const EnvLookup& env, std::string_view start_dir);

// Raised when two or more entries match a name ignoring letter case and none matches exactly:
// the run stops, whatever the step would otherwise do about a file it cannot open.
class AmbiguousPathError : public RunError {
 public:
  using RunError::RunError;
};

// A host path after matching each component against the entries that exist.
struct ResolvedPath {
  std::string path;  // the path to pass to the host
  int error = 0;     // 0, or the DOS error number (3) when a directory on the way is missing
};

// Matches each component of `path`: an entry of exactly that name first, else the single entry
// that equals it ignoring ASCII letter case. A last component that matches nothing keeps the
// name as given (a file about to be created). An unmapped drive or a missing directory on the
// way gives error 3. When two or more entries match a component ignoring case and none exactly,
// throws AmbiguousPathError (access denied, location "`kind` path") naming them.
ResolvedPath ResolvePath(const HostPath& path, std::string_view kind);

// Receives the one-line notice that names the variable to set for an unmapped drive letter; it
// is given once per letter and run. Without a receiver the notice is dropped.
void SetDriveNoticeReceiver(std::function<void(const std::string&)> receiver);

}  // namespace brdshufl::host
