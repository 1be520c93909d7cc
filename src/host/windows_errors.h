// Windows error codes (GetLastError) in the terms of the rest of the file layer.
#pragma once

#include "host/dos_errors.h"

namespace brdshufl::host {

// The errno value that means what Windows error `code` means; EINVAL for one with no match.
int ErrnoFromWindowsError(unsigned long code);

// The DOS error number for Windows error `code` met while doing `kind`: file not found 2, path
// not found 3, access denied and sharing violation 5, disk full 101, ...
int DosErrorFromWindowsError(unsigned long code, IoKind kind);

}  // namespace brdshufl::host
