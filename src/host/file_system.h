// File-system operations beside the record and text files. Each is one file operation for the
// fault seam.
#pragma once

#include <string>

#include "host/path.h"

namespace brdshufl::host {

// Erases the file `path`. Throws RunError (location "erase PATH") on failure.
void RemoveFile(const HostPath& path);

// Erases the file `path`. Returns 0, or the DOS error number (2 when there is no such file).
int TryRemoveFile(const HostPath& path);

// Makes sure that the directory `dir` (ending with a separator) takes a new file, by asking
// whether the effective user may create files in it; nothing is created. Returns 0, or the DOS
// error number of the failure.
int ProbeDirectory(const HostPath& dir);

// The current directory as an absolute host path, without a trailing "/" except for the root.
// Throws RunError when the host cannot tell it.
std::string CurrentDirectory();

}  // namespace brdshufl::host
