/*
 * Builds the error thrown by a failed operation and turns it into the line the operator sees.
 */
#include "host/run_end.h"

#include <cstdio>

#include "host/dos_errors.h"

namespace brdshufl {

// The base is initialized first and copies `location`, before the member moves from it.
RunError::RunError(int code, std::string location, std::string notice)
    : std::runtime_error(location),
      code_(code),
      location_(std::move(location)),
      notice_(std::move(notice)) {}

std::string RuntimeErrorLine(const RunError& error) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", error.code());
  return std::string("Runtime error ") + number + " at " + error.location() + ": " +
         std::string(host::DosErrorReason(error.code())) + ".";
}

}  // namespace brdshufl
