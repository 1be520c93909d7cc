// Directories as the menu step uses them: whether one can be made current, changing the current
// directory, and the entries of a directory that carry a given extension. Each call is one file
// operation for the fault seam.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/path.h"

namespace brdshufl::host {

// Whether `dir` exists as a directory that can be made current, without changing the current
// directory. Returns 0, or the DOS error number (3 for a missing or unmapped directory).
int ProbeEnterDirectory(const HostPath& dir);

// Makes `dir` the current directory. Returns 0, or the DOS error number of the failure.
int TryChangeDirectory(const HostPath& dir);

// As TryChangeDirectory; throws RunError (location "chdir PATH") on failure.
void ChangeDirectory(const HostPath& dir);

// The names of the entries of `dir` (of any kind) whose name is a base name of at least one
// character, a dot and `extension`, the extension compared ignoring ASCII letter case; in
// byte-wise ascending order, from the names kept of it for the run (directory_listing.h), which
// the paths of its files are matched against. Throws RunError (location "search DIR") when the
// directory cannot be read.
std::vector<std::string> ListEntriesWithExtension(const HostPath& dir, std::string_view extension);

}  // namespace brdshufl::host
