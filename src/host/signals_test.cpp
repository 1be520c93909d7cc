/*
 * Checks the break flag, the ignored SIGPIPE and the key read that honours a break. Each child
 * reports through its exit status: 0 is success, and the other numbers tell which step went wrong.
 */
#include "host/signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "host/keyboard.h"
#include "host/run_end.h"

namespace brdshufl::host {
namespace {

// A break, once requested, stays for the rest of the process; each case runs in a child.

TEST(SignalsDeathTest, BreakSignalsOnlySetTheFlag) {
  // A fresh child for each signal starts with the flag unset, which the first check inside it
  // confirms.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          InstallBreakHandlers();
          if (BreakRequested()) std::_Exit(1);
          CheckBreak();
          std::raise(signal_number);
          if (!BreakRequested()) std::_Exit(2);
          try {
            CheckBreak();
          } catch (const OperatorBreak&) {
            std::_Exit(0);
          }
          std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "")
        << "signal " << signal_number;
  }
}

// With SIGPIPE at its default action the write would kill the child, and no exit code would be
// reported.
TEST(SignalsDeathTest, ClosedOutputPipeDoesNotEndRun) {
  EXPECT_EXIT(
      {
        InstallBreakHandlers();
        int fds[2];
        if (::pipe(fds) != 0) std::_Exit(1);
        ::close(fds[0]);
        const bool failed = ::write(fds[1], "x", 1) < 0;
        std::_Exit(failed && errno == EPIPE ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SignalsDeathTest, KeyReadAfterBreakThrows) {
  EXPECT_EXIT(
      {
        ScriptedKeyboard keyboard("y");
        RequestBreak();
        try {
          keyboard.ReadKey();
        } catch (const OperatorBreak&) {
          // No key may be counted as read: the break comes before the script's "y".
          std::_Exit(keyboard.keys_read() == 0 ? 0 : 2);
        }
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brdshufl::host
