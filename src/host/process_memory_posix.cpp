#include <malloc.h>

#include "host/process_memory.h"

namespace brdshufl::host {

void KeepFreedMemory() {
#if defined(M_TRIM_THRESHOLD) && defined(M_TOP_PAD) && defined(M_MMAP_THRESHOLD)
  // Well above the peak of a run: the heap's top is never handed back during one. The top grows
  // a megabyte at a time; pages never touched take no memory. The record windows come from the
  // heap too, not from a mapping of their own made and unmade for each file.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 1 << 20);
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace brdshufl::host
