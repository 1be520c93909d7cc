/*
 * Casts the steady clock's time since its epoch to nanoseconds.
 */
#include "host/clock.h"

namespace brdshufl::host {

MonotonicTime MonotonicNow() {
  return std::chrono::duration_cast<MonotonicTime>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace brdshufl::host
