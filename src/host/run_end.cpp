/*
 * Builds the error that carries a failed operation's number and place, and the line of text shown
 * for it.
 */
#include "host/run_end.h"

#include <cstdio>

#include "host/dos_errors.h"

namespace brdshufl {

// The base class is initialised first, so it copies `location` before the member takes it by move.
RunError::RunError(int code, std::string location, std::string notice, std::string reason)
    : std::runtime_error(location),
      code_(code),
      location_(std::move(location)),
      notice_(std::move(notice)),
      reason_(std::move(reason)) {}

std::string RuntimeErrorLine(const RunError& error) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", error.code());
  const std::string reason =
      error.reason().empty() ? std::string(host::DosErrorReason(error.code())) : error.reason();
  return std::string("Runtime error ") + number + " at " + error.location() + ": " + reason + ".";
}

}  // namespace brdshufl
