// The libFuzzer program of one target, named at build time by BRDSHUFL_FUZZ_TARGET.
#include <cstdio>
#include <cstdlib>

#include "targets/targets.h"

namespace {

const brdshufl::fuzz::Target& ChosenTarget() {
  static const brdshufl::fuzz::Target* const target =
      brdshufl::fuzz::FindTarget(BRDSHUFL_FUZZ_TARGET);
  if (target == nullptr) {
    std::fprintf(stderr, "no fuzz target named %s\n", BRDSHUFL_FUZZ_TARGET);
    std::abort();
  }
  return *target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  brdshufl::fuzz::RunInput(ChosenTarget(), {data, size});
  return 0;
}
