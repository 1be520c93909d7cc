/*
 * Prints a failed check's place and condition, then throws the same text, so log and exception
 * message agree.
 */
#include "support/check.h"

#include <cstdio>
#include <string>

namespace brdshufl::fuzz {

void BreakInvariant(const char* condition, const char* file, int line) {
  const std::string what =
      std::string(file) + ":" + std::to_string(line) + ": check failed: " + condition;
  std::fprintf(stderr, "%s\n", what.c_str());
  throw InvariantBroken(what);
}

}  // namespace brdshufl::fuzz
