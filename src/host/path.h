// How the installation's DOS paths meet the host's file system: drive letters, both
// separators, and names that ignore letter case.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/run_end.h"

namespace brdshufl::host {

// The value of an environment variable, empty when it is not set.
using EnvLookup = std::function<std::string(std::string_view name)>;

// A file or directory name on the host.
struct HostPath {
  // The absolute host path, with "/" as its separator; or, when `unmapped_drive` is set, the
  // DOS path as it was given.
  std::string Text;
  // The drive letter of a DOS path for which no DOSDRIVE_X variable is set (0 for none). Such a
  // path names nothing: every open of it fails as a path that does not exist.
  char UnmappedDrive = 0;
  // The leading characters of `text` that name a directory as the host itself spells it (the
  // start directory, or a directory already resolved): taken as they stand, not matched
  // against the entries ignoring letter case. 0 when every name is matched.
  size_t Exact = 0;

  // The plain concatenation of this path and `name`.
  HostPath Join(std::string_view name) const {
    return {Text + std::string(name), UnmappedDrive, Exact};
  }

  bool operator==(const HostPath&) const = default;
};

// The file `name` in the absolute directory `dir` as the host spells it (written without a
// trailing separator); only `name` is matched against the entries.
inline HostPath FileInDirectory(const std::string& dir, std::string_view name) {
  const bool root = !dir.empty() && dir.back() == '/';
  return {root ? dir + std::string(name) : dir + "/" + std::string(name), 0, dir.size()};
}

// The absolute directory `dir` as the host spells it.
inline HostPath ExactDirectory(const std::string& dir) { return {dir, 0, dir.size()}; }

// True for "\" and "/".
bool IsSeparator(char c);

// True when `path` ends with "\" or "/".
bool EndsWithSeparator(std::string_view path);

// Maps a host path or a DOS path onto the host. "\" and "/" are both separators; a leading "X:"
// stands for the directory named by DOSDRIVE_X (the letter in upper case); a path that does not
// start with a separator is relative to `start_dir`, an absolute host directory.
HostPath MapDosPath(std::string_view path, const EnvLookup& env, std::string_view start_dir);

// Two or more entries of one directory that match one name of a path ignoring letter case
// (whether or not one of them has its exact spelling): on DOS they would be one file.
struct NameClash {
  std::string Dir;                   // the directory that holds them, resolved
  std::string Name;                  // the name as the path gives it
  std::vector<std::string> Matches;  // the entries, in byte-wise order
};

// Raised when a path meets a NameClash: the run stops, whatever the step would otherwise do
// about a file it cannot open. Its "Runtime error" line says what happened, not the words of its
// error number.
class AmbiguousPathError : public RunError {
 public:
  AmbiguousPathError(int code, std::string location, std::string notice, NameClash clash)
      : RunError(code, std::move(location), std::move(notice),
                 "more than one file matches ignoring letter case"),
        clash_(std::move(clash)) {}

  const NameClash& clash() const { return clash_; }

 private:
  NameClash clash_;
};

// A host path after matching each name in it against the entries that exist.
struct ResolvedPath {
  // The real path, to pass to the host and to name in messages: the existing directories on
  // the way resolved (no "." or "..", symbolic links followed as an open follows them), each
  // entry under its own name; the last name as its entry spells it, or in upper case where no
  // entry matches, as DOS stores a new name. Past a directory that is missing, the rest as
  // given. An unmapped drive's path as given.
  std::string Path;
  int Error = 0;  // 0, or the DOS error number (3) when a directory on the way is missing

  // `path` as a HostPath whose directories are not matched again.
  HostPath AsHostPath() const;
  // The directory that holds the last name, ending with a separator, not matched again.
  HostPath Directory() const;
};

// Resolves `path`: each name is matched against the entries of its directory ignoring ASCII
// letter case, and exactly one entry may match. An unmapped drive or a missing directory on the
// way gives error 3. When two or more entries match one name, throws AmbiguousPathError (access
// denied, location "`kind` PATH" with the path resolved as far as it goes) with a notice that
// names them.
ResolvedPath ResolvePath(const HostPath& path, std::string_view kind);

// The first NameClash on the way along `path`, or nullopt when each name on it matches one entry
// at most. Never throws; nothing is changed.
std::optional<NameClash> NameClashOf(const HostPath& path);

// The path of ResolvePath, also when it would throw (then resolved as far as it goes, the rest
// as given). For messages; never throws.
std::string RealPathOf(const HostPath& path);

// The location of a failed operation on `path` in a "Runtime error" line and for the fault
// seam: `kind`, a blank and the real path. Never throws.
std::string FileLocation(std::string_view kind, const HostPath& path);

// Receives the one-line notice that names the variable to set for an unmapped drive letter; it
// is given once per letter and run. Without a receiver the notice is dropped.
void SetDriveNoticeReceiver(std::function<void(const std::string&)> receiver);

}  // namespace brdshufl::host
