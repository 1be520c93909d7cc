// What the processor the program runs on can do, as far as the program asks.
#pragma once

namespace brdshufl::host {

// Whether the processor has the AVX-512 instructions F, BW and VBMI and the system keeps their
// registers; false on any other architecture and in any build that cannot tell.
bool ProcessorRunsAvx512Vbmi();

}  // namespace brdshufl::host
