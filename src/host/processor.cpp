#include "host/processor.h"

#if defined(__x86_64__) && defined(__GNUC__) && __has_include(<sys/platform/x86.h>)
#define BRDSHUFL_C_LIBRARY_CPU_FEATURES 1
#include <sys/platform/x86.h>
#endif

namespace brdshufl::host {

bool ProcessorRunsAvx512Vbmi() {
#if defined(BRDSHUFL_C_LIBRARY_CPU_FEATURES)
  // What the C library found at the start of the process: the compiler's own look asks the
  // processor again at every start, and under a hypervisor each question costs microseconds.
  return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
         CPU_FEATURE_ACTIVE(AVX512_VBMI);
#elif defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
#else
  return false;
#endif
}

}  // namespace brdshufl::host
