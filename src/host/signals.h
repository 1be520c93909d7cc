// Operator break: SIGINT, SIGTERM and SIGHUP only set a flag; the run ends at the next file
// operation or key read, never in the middle of writing a record.
#pragma once

namespace brdshufl::host {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (without restarting interrupted calls,
// so a blocked key read returns) and ignores SIGPIPE, so that a closed output pipe cannot end
// the run past the exit handler.
void InstallBreakHandlers();

// True once a break signal has arrived.
bool BreakRequested();

// Throws OperatorBreak when a break signal has arrived, unless a BreakShield holds breaks back.
void CheckBreak();

// While one lives, breaks wait: CheckBreak does not throw, so that work which must not be broken
// off (putting an installation back as it was) runs to its end. A break that arrived meanwhile
// is still requested afterwards.
class BreakShield {
 public:
  BreakShield();
  ~BreakShield();
  BreakShield(const BreakShield&) = delete;
  BreakShield& operator=(const BreakShield&) = delete;
};

// Waits until descriptor `fd` can be read (a byte or the end of input). Throws OperatorBreak
// when a break signal arrives before or during the wait; none can slip in between the check
// and the wait.
void WaitReadable(int fd);

// Makes BreakRequested() true, as a signal would; for tests.
void RequestBreak();

// Breaks the run off as the operator's Ctrl-C does, through the same handler (the fault seam's
// INT): on POSIX as SIGINT's handler does, on Windows through the console's control handler, on
// a thread of its own as Windows runs it, waited for.
void BreakAsOperator();

// Ends the process at once, as a crash or a power cut would end it (SIGKILL; on Windows
// TerminateProcess): no handler, no flush.
[[noreturn]] void KillProcessNow();

}  // namespace brdshufl::host
