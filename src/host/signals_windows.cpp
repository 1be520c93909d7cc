#include <windows.h>

#include "host/run_end.h"
#include "host/signals.h"

namespace brdshufl::host {
namespace {

// Ctrl-C and Ctrl-Break break the run off as SIGINT does elsewhere; closing the console window,
// logging off and shutting down are left to Windows for now.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  RequestBreak();
  return TRUE;
}

}  // namespace

void InstallBreakHandlers() { ::SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

void WaitReadable(int /*fd*/) {
  // A key read from the console waits in steps, so that a break is seen while it waits; a pipe
  // or a file is read at once.
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  const bool console = ::GetConsoleMode(input, &mode) != 0;
  for (;;) {
    if (BreakRequested()) throw OperatorBreak{};
    if (!console || ::WaitForSingleObject(input, 100) != WAIT_TIMEOUT) return;
  }
}

void KillProcessNow() {
  ::TerminateProcess(::GetCurrentProcess(), 137);
  ::ExitProcess(137);
}

}  // namespace brdshufl::host
