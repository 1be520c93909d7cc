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

// Throws OperatorBreak when a break signal has arrived.
void CheckBreak();

// Waits until descriptor `fd` can be read (a byte or the end of input). Throws OperatorBreak
// when a break signal arrives before or during the wait; none can slip in between the check
// and the wait.
void WaitReadable(int fd);

// Makes BreakRequested() true, as a signal would; for tests.
void RequestBreak();

}  // namespace brdshufl::host
