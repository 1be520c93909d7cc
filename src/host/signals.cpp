#include "host/signals.h"

#include <csignal>

#include "host/run_end.h"

namespace brdshufl::host {
namespace {

volatile std::sig_atomic_t g_break_requested = 0;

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
  if (BreakRequested()) throw OperatorBreak{};
}

void RequestBreak() { g_break_requested = 1; }

}  // namespace brdshufl::host
