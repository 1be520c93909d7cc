#include "host/processor.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>

#include <cstdint>
#endif

namespace brdshufl::host {
namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// The system keeps the state of the SSE, AVX and AVX-512 registers (mask, upper and high ZMM
// registers) across switches: bits 1, 2 and 5 to 7 of XCR0.
constexpr uint64_t kAvx512State = 0xE6;

// Three questions to the processor, asked at the first call only: the compiler's own look
// (__builtin_cpu_supports) asks a dozen at every start of the program, each some microseconds
// under a hypervisor.
bool AskProcessor() {
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  __cpuid(1, eax, ebx, ecx, edx);
  if ((ecx & bit_OSXSAVE) == 0) return false;
  unsigned xcr0_low = 0;
  unsigned xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  if ((xcr0_low & kAvx512State) != kAvx512State) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512BW) != 0 && (ecx & bit_AVX512VBMI) != 0;
}
#endif

}  // namespace

bool ProcessorRunsAvx512Vbmi() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool runs = AskProcessor();
  return runs;
#else
  return false;
#endif
}

}  // namespace brdshufl::host
