// The checks a target makes on what the program did with its input. A broken expectation
// throws InvariantBroken, which no code of the program catches: libFuzzer reports it as a crash
// (with the line printed on standard error), the replay test as a failure.
#pragma once

#include <stdexcept>

namespace brdshufl::fuzz {

class InvariantBroken : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Prints "FILE:LINE: check failed: CONDITION" on standard error and throws InvariantBroken.
[[noreturn]] void BreakInvariant(const char* condition, const char* file, int line);

}  // namespace brdshufl::fuzz

#define FUZZ_CHECK(condition)         \
  ((condition) ? static_cast<void>(0) \
               : ::brdshufl::fuzz::BreakInvariant(#condition, __FILE__, __LINE__))

// Fails for a case that must not arise, described by `what`.
#define FUZZ_FAIL(what) ::brdshufl::fuzz::BreakInvariant(what, __FILE__, __LINE__)
