// The host's monotonic clock, for pacing what the screen shows.
#pragma once

#include <chrono>
#include <functional>

namespace brdshufl::host {

// Time on a clock that never goes back, from an arbitrary fixed point.
using MonotonicTime = std::chrono::nanoseconds;

// A source of monotonic time; tests give one they drive themselves.
using MonotonicClock = std::function<MonotonicTime()>;

// The time now on the host's monotonic clock. Cannot fail.
MonotonicTime MonotonicNow();

}  // namespace brdshufl::host
