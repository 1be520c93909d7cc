#include "host/processor.h"

#include <gtest/gtest.h>

namespace brdshufl::host {
namespace {

// The instructions are never claimed where the compiler's own look at the processor finds them
// missing (the C library's findings, where they are taken, may hold back more: its tunables
// can turn them off).
TEST(ProcessorTest, Avx512VbmiOnlyWhereTheProcessorHasIt) {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  const bool compiler_sees = __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi");
  EXPECT_TRUE(compiler_sees || !ProcessorRunsAvx512Vbmi());
#else
  EXPECT_FALSE(ProcessorRunsAvx512Vbmi());
#endif
}

}  // namespace
}  // namespace brdshufl::host
