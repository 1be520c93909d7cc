#include <windows.h>

#include "host/run_end.h"
#include "host/signals.h"

namespace brdshufl::host {
namespace {

// Windows runs this on a thread of its own. Ctrl-C and Ctrl-Break break the run off as SIGINT
// does elsewhere: the flag is set, and the run ends at its next file operation or key read, an
// import rolled back first with further breaks held off. Closing the console window, logging
// off and shutting down break the run off too, but Windows ends the process as soon as the
// handler returns (and after about five seconds in any case): the handler therefore never
// returns, and the process ends when the run has ended, its rollback done, or when Windows's
// time is up. What the rollback had no time for, the undo material still holds for /U.
BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      RequestBreak();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RequestBreak();
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

DWORD WINAPI ControlThread(LPVOID /*unused*/) {
  OnConsoleControl(CTRL_C_EVENT);
  return 0;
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

void BreakAsOperator() {
  // Not GenerateConsoleCtrlEvent: it would break off every program of the console, the shell
  // that started this one too.
  const HANDLE thread = ::CreateThread(nullptr, 0, ControlThread, nullptr, 0, nullptr);
  if (thread == nullptr) {
    OnConsoleControl(CTRL_C_EVENT);
    return;
  }
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
}

void KillProcessNow() {
  ::TerminateProcess(::GetCurrentProcess(), 137);
  ::ExitProcess(137);
}

}  // namespace brdshufl::host
