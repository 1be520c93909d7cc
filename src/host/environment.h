// The environment of the process. Only the process entry reads it; every other part of the
// program is given the lookup it returns, so that a test's environment is the whole truth.
#pragma once

#include "host/path.h"

namespace brdshufl::host {

// The value of a variable of the process, empty when it is not set.
EnvLookup ProcessEnvironment();

}  // namespace brdshufl::host
