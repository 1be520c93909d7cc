// The environment of the process. Only the process entry reads it; every other part of the
// program is given the lookup it returns, so that a test's environment is the whole truth.
#pragma once

#include <string>
#include <string_view>

#include "host/path.h"

namespace brdshufl::host {

// The value of a variable of the process, empty when it is not set.
EnvLookup ProcessEnvironment();

// The file `path` under the prefix the running program is installed in (the directory above
// the one that holds its executable), or `path` itself when it is absolute, when that file
// exists; otherwise, or when the executable cannot be told, empty.
std::string FileUnderProgramPrefix(std::string_view path);

}  // namespace brdshufl::host
