#include "host/processor.h"

#include <gtest/gtest.h>

namespace brdshufl::host {
namespace {

// The same answer as the compiler's own look at the processor.
TEST(ProcessorTest, Avx512VbmiAsTheCompilerSeesIt) {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  EXPECT_EQ(ProcessorRunsAvx512Vbmi(), __builtin_cpu_supports("avx512f") &&
                                           __builtin_cpu_supports("avx512bw") &&
                                           __builtin_cpu_supports("avx512vbmi"));
#else
  EXPECT_FALSE(ProcessorRunsAvx512Vbmi());
#endif
}

}  // namespace
}  // namespace brdshufl::host
