// Breaks on Windows (run under wine in CI): the console's control handler, reached as the fault
// seam's INT reaches it. A break, once requested, stays for the rest of the process; each case
// runs in a child.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/file_seam.h"
#include "host/run_end.h"
#include "host/signals.h"

namespace brdshufl::host {
namespace {

TEST(WindowsSignalsDeathTest, ABreakThroughTheControlHandlerWaitsWhileShieldedThenThrows) {
  EXPECT_EXIT(
      {
        InstallBreakHandlers();
        if (BreakRequested()) std::_Exit(1);
        {
          const BreakShield shield;
          BreakAsOperator();
          if (!BreakRequested()) std::_Exit(2);
          CheckBreak();
          if (BeginFileOperation("rename", "C:/QBBS/MSGCFG.DAT") != 0) std::_Exit(3);
        }
        try {
          CheckBreak();
        } catch (const OperatorBreak&) {
          std::_Exit(0);
        }
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(WindowsSignalsDeathTest, TheSeamsIntBreaksAtItsOperation) {
  EXPECT_EXIT(
      {
        FaultPlan plan;
        plan.FailAt = 2;
        plan.Action = FaultAction::kBreak;
        SetFaultPlan(plan);
        if (BeginFileOperation("read", "C:/QBBS/A") != 0) std::_Exit(1);
        try {
          BeginFileOperation("read", "C:/QBBS/B");
        } catch (const OperatorBreak&) {
          std::_Exit(BreakRequested() && CountedFileOperations() == 2 ? 0 : 2);
        }
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brdshufl::host
