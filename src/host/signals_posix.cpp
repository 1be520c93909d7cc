/*
 * Turns the break signals into the shared flag, and lets a wait for input end either with readable
 * input or with OperatorBreak. The handler only stores the flag; throwing is left to ordinary
 * code.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "host/run_end.h"
#include "host/signals.h"

namespace brdshufl::host {
namespace {

extern "C" void OnBreakSignal(int) { RequestBreak(); }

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

void WaitReadable(int fd) {
  sigset_t breaks;
  sigset_t previous;
  sigemptyset(&breaks);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&breaks, signal_number);
  // Blocked before the flag is checked: a signal that comes after the check stays pending until
  // ppoll swaps in the old mask, and then ends the wait with EINTR.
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

void BreakAsOperator() { OnBreakSignal(SIGINT); }

void KillProcessNow() {
  ::kill(::getpid(), SIGKILL);
  std::abort();
}

}  // namespace brdshufl::host
