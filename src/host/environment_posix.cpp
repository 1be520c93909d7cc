#include <cstdlib>
#include <string>

#include "host/environment.h"

namespace brdshufl::host {

EnvLookup ProcessEnvironment() {
  return [](std::string_view name) -> std::string {
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? value : "";
  };
}

}  // namespace brdshufl::host
