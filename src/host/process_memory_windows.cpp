#include "host/process_memory.h"

namespace brdshufl::host {

// The Windows heap keeps freed blocks for the process by itself.
void KeepFreedMemory() {}

}  // namespace brdshufl::host
