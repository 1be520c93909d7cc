/*
 * Turns break signals into an exception thrown from ordinary code. The handler only sets a flag,
 * which nothing here clears; CheckBreak and WaitReadable look at it and throw OperatorBreak.
 * Shields are counted, so they can be nested.
 */
#include "host/signals.h"

#include <poll.h>

#include <cerrno>
#include <csignal>

#include "host/run_end.h"

namespace brdshufl::host {
namespace {

// A signal handler may portably write only this type or a lock-free atomic.
volatile std::sig_atomic_t g_break_requested = 0;
int g_shields = 0;

extern "C" void OnBreakSignal(int) { g_break_requested = 1; }

}  // namespace

void InstallBreakHandlers() {
  struct sigaction action {};
  action.sa_handler = OnBreakSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal_number, &action, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);
}

bool BreakRequested() { return g_break_requested != 0; }

void CheckBreak() {
  if (BreakRequested() && g_shields == 0) throw OperatorBreak{};
}

BreakShield::BreakShield() { ++g_shields; }

BreakShield::~BreakShield() { --g_shields; }

void WaitReadable(int fd) {
  sigset_t breaks;
  sigset_t previous;
  sigemptyset(&breaks);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&breaks, signal_number);
  // Blocked from before the flag is checked: a signal arriving after the check stays pending, and
  // ppoll, which restores `previous` while it waits, returns with EINTR.
  sigprocmask(SIG_BLOCK, &breaks, &previous);
  for (;;) {
    if (BreakRequested()) {
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      throw OperatorBreak{};
    }
    pollfd input{fd, POLLIN, 0};
    // The break signals are let through only while ppoll waits.
    if (::ppoll(&input, 1, nullptr, &previous) >= 0 || errno != EINTR) break;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void RequestBreak() { g_break_requested = 1; }

}  // namespace brdshufl::host
