#include "host/signals.h"

#include <atomic>

#include "host/run_end.h"

namespace brdshufl::host {
namespace {

// Set from a signal handler (POSIX) or the console's control handler thread (Windows).
std::atomic<bool> g_break_requested = false;
static_assert(std::atomic<bool>::is_always_lock_free);
int g_shields = 0;

}  // namespace

bool BreakRequested() { return g_break_requested.load(); }

void CheckBreak() {
  if (BreakRequested() && g_shields == 0) throw OperatorBreak{};
}

BreakShield::BreakShield() { ++g_shields; }

BreakShield::~BreakShield() { --g_shields; }

void RequestBreak() { g_break_requested.store(true); }

}  // namespace brdshufl::host
