// How the process's allocator hands memory back to the system.
#pragma once

namespace brdshufl::host {

// Keeps the memory the program frees for its next allocations instead of handing it back to the
// system at once. A run allocates and frees the same record windows file after file; each time
// the heap's top was handed back and asked for again, the system cleared and mapped its pages
// anew.
void KeepFreedMemory();

}  // namespace brdshufl::host
