/*
 * Checks the fault seam that file operations report to: BeginFileOperation counts a call and
 * returns 0 or the errno value that the current plan injects. The tests set a plan, directly or
 * through LoadFaultPlan with a made-up environment, then make calls by verb and path and compare
 * the returned values, the count and the lines on standard error. Plan and count are state shared
 * between calls and tests, so a plan has to be set before the calls it should affect.
 */
#include "host/file_seam.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/fault_plan.h"
#include "host/run_end.h"
#include "host/signals.h"

namespace brdshufl::host {
namespace {

class FileSeamTest : public ::testing::Test {
 protected:
  // The plan outlives a test. Without this, a fault still armed could strike the next test in the
  // same process.
  void TearDown() override { SetFaultPlan({}); }
};

TEST_F(FileSeamTest, FailsOnlyTheNthOperation) {
  SetFaultPlan(Fault(3, ENOSPC));
  std::vector<int> results;
  for (int i = 0; i < 5; ++i) results.push_back(BeginFileOperation("write", "/bbs/MSGHDR.BBS"));
  // A fault strikes once: call 3 gets the error, while calls 4 and 5 succeed and are still
  // counted.
  EXPECT_EQ(results, (std::vector<int>{0, 0, ENOSPC, 0, 0}));
  EXPECT_EQ(CountedFileOperations(), 5u);
}

TEST_F(FileSeamTest, CountRestartsWhenPlanIsSet) {
  SetFaultPlan({});
  BeginFileOperation("open", "/bbs/a");
  BeginFileOperation("read", "/bbs/a");
  EXPECT_EQ(CountedFileOperations(), 2u);
  // Position 1 means the first call from here on. The two calls already made do not use it up,
  // since setting the plan takes the count from 2 back to 0.
  SetFaultPlan(Fault(1, EIO));
  EXPECT_EQ(CountedFileOperations(), 0u);
  EXPECT_EQ(BeginFileOperation("open", "/bbs/a"), EIO);
  EXPECT_EQ(CountedFileOperations(), 1u);
}

TEST_F(FileSeamTest, FilterCountsOnlyMatchingOperations) {
  // The filter is compared with verb, space and path together. It fits neither the read of
  // MSGHDR.BBS nor the write of MSGIDX.BBS, so those two leave the count at 1, and the next write
  // of MSGHDR.BBS is the second match and fails.
  SetFaultPlan(Fault(2, EIO, "write /bbs/MSGHDR"));
  EXPECT_EQ(BeginFileOperation("write", "/bbs/MSGHDR.BBS"), 0);
  EXPECT_EQ(BeginFileOperation("read", "/bbs/MSGHDR.BBS"), 0);
  EXPECT_EQ(BeginFileOperation("write", "/bbs/MSGIDX.BBS"), 0);
  EXPECT_EQ(CountedFileOperations(), 1u);
  EXPECT_EQ(BeginFileOperation("write", "/bbs/MSGHDR.BBS"), EIO);
  EXPECT_EQ(BeginFileOperation("write", "/bbs/MSGHDR.BBS"), 0);
  EXPECT_EQ(CountedFileOperations(), 3u);
}

TEST_F(FileSeamTest, EmptyPlanNeverFails) {
  SetFaultPlan({});
  for (int i = 0; i < 100; ++i) EXPECT_EQ(BeginFileOperation("read", "/x"), 0);
}

TEST_F(FileSeamTest, TracePrintsEachCountedOperation) {
  // Operations are numbered from 1, so position 0 picks none and the plan only traces. USERS.BBS
  // does not hold "MSG": it gets neither a line nor a number, and the read after it is op 2.
  FaultPlan plan = Fault(0, 0, "MSG");
  plan.Trace = true;
  SetFaultPlan(plan);
  ::testing::internal::CaptureStderr();
  BeginFileOperation("open", "/bbs/MSGHDR.BBS");
  BeginFileOperation("open", "/bbs/USERS.BBS");
  BeginFileOperation("read", "/bbs/MSGHDR.BBS");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "brdshufl: op 1: open /bbs/MSGHDR.BBS\n"
            "brdshufl: op 2: read /bbs/MSGHDR.BBS\n");
}

TEST_F(FileSeamTest, NotesAppearAmongTheOperationsOnlyWhileTracing) {
  FaultPlan plan;
  plan.Trace = true;
  SetFaultPlan(plan);
  ::testing::internal::CaptureStderr();
  BeginFileOperation("open", "/x");
  TraceNote("step MSGHDR.BBS");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "brdshufl: op 1: open /x\nbrdshufl: step MSGHDR.BBS\n");
  SetFaultPlan({});
  ::testing::internal::CaptureStderr();
  TraceNote("step MSGHDR.BBS");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

struct EnvCase {
  const char* fault;
  // What LoadFaultPlan returns. In the cases where it is false no fault is armed, so all five
  // results are 0.
  bool ok;
  std::vector<int> results;  // of five operations, the third on a path holding "HDR"
};

// Takes over the fixture's TearDown, so a plan loaded for one case is cleared before the next.
class FaultPlanEnvironmentTest : public FileSeamTest,
                                 public ::testing::WithParamInterface<EnvCase> {};

// An environment that holds only `name`, set to `value`.
EnvLookup OneVariable(std::string name, std::string value) {
  // The lambda keeps copies of both strings, so the lookup stays valid after this function
  // returns. Any other name gives an empty string, just as a variable set to nothing does.
  return [name, value](std::string_view asked) { return asked == name ? value : std::string(); };
}

TEST_P(FaultPlanEnvironmentTest, ReadsPlan) {
  const EnvCase& c = GetParam();
  EXPECT_EQ(LoadFaultPlan(OneVariable("BRDSHUFL_FAULT", c.fault)), c.ok);
  std::vector<int> results;
  for (int i = 1; i <= 5; ++i) {
    // With "1:EACCES:HDR" the first two calls do not match, so the third is match number 1 and
    // fails. Without a filter, "2:ENOSPC" strikes the second call whatever its path.
    results.push_back(BeginFileOperation("write", i == 3 ? "/bbs/MSGHDR.BBS" : "/bbs/X"));
  }
  EXPECT_EQ(results, c.results);
}

// The text is a position, a colon, and an error name, an error number or DELAY= with milliseconds;
// a second colon may add a filter, which can hold spaces. "4:5" gives the error as a number, 5
// being EIO. An empty text is accepted as a plan without a fault, while a missing or non-numeric
// position, an unknown name, error 0 and a delay without a number are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, FaultPlanEnvironmentTest,
    ::testing::Values(
        EnvCase{"2:ENOSPC", true, {0, ENOSPC, 0, 0, 0}}, EnvCase{"4:5", true, {0, 0, 0, EIO, 0}},
        EnvCase{"1:EACCES:HDR", true, {0, 0, EACCES, 0, 0}},
        EnvCase{"1:EIO:write /bbs/MSG", true, {0, 0, EIO, 0, 0}},
        EnvCase{"2:DELAY=1", true, {0, 0, 0, 0, 0}}, EnvCase{"", true, {0, 0, 0, 0, 0}},
        EnvCase{"2:DELAY=", false, {0, 0, 0, 0, 0}}, EnvCase{"2:DELAY=x", false, {0, 0, 0, 0, 0}},
        EnvCase{"2", false, {0, 0, 0, 0, 0}}, EnvCase{"x:ENOSPC", false, {0, 0, 0, 0, 0}},
        EnvCase{"2:ENOPE", false, {0, 0, 0, 0, 0}}, EnvCase{"2:0", false, {0, 0, 0, 0, 0}},
        EnvCase{":ENOSPC", false, {0, 0, 0, 0, 0}}, EnvCase{"2:", false, {0, 0, 0, 0, 0}}));

// A delay holds the run at its operation and then lets it go on.
TEST_F(FileSeamTest, DelayHoldsTheOperationAndThenLetsItRun) {
  // Position 2 among the paths holding "HDR", with a delay of 60 milliseconds: the first write
  // returns at once, the second only after the wait, and both return 0 because a delay is not an
  // error.
  ASSERT_TRUE(LoadFaultPlan(OneVariable("BRDSHUFL_FAULT", "2:DELAY=60:HDR")));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(BeginFileOperation("write", "/bbs/MSGHDR.BBS"), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  EXPECT_EQ(BeginFileOperation("write", "/bbs/MSGHDR.BBS"), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

// An operation every run makes once (the lock) counts only where a filter picks it, so that a
// plan without one keeps its count.
TEST_F(FileSeamTest, FilteredOperationCountsOnlyWhenTheFilterPicksIt) {
  // The lock neither counts nor takes the fault, so the error armed for operation 1 is still there
  // for the open that follows.
  SetFaultPlan(Fault(1, ENOLCK));
  EXPECT_EQ(BeginFilteredOperation("lock", "/bbs"), 0);
  EXPECT_EQ(CountedFileOperations(), 0u);
  EXPECT_EQ(BeginFileOperation("open", "/bbs/X"), ENOLCK);

  // The space is part of the filter and matches the one between verb and path in "lock /bbs". The
  // open of the same directory does not match, so the lock is operation 1.
  SetFaultPlan(Fault(1, ENOLCK, "lock "));
  EXPECT_EQ(BeginFilteredOperation("open", "/bbs"), 0);
  EXPECT_EQ(BeginFilteredOperation("lock", "/bbs"), ENOLCK);
  EXPECT_EQ(CountedFileOperations(), 1u);
}

TEST_F(FileSeamTest, EnvironmentTraceSwitch) {
  // Just "1" turns tracing on. "0" and an empty value are accepted too, but leave it off.
  for (const char* value : {"1", "0", ""}) {
    ASSERT_TRUE(LoadFaultPlan(OneVariable("BRDSHUFL_TRACE", value)));
    ::testing::internal::CaptureStderr();
    BeginFileOperation("open", "/x");
    const bool traced = !::testing::internal::GetCapturedStderr().empty();
    EXPECT_EQ(traced, std::string(value) == "1") << '"' << value << '"';
  }
}

// A requested break cannot be withdrawn, so it is requested in a child process.
TEST(FileSeamDeathTest, BreakMakesNextOperationThrow) {
  // The exit code tells what happened in the child: 0 when the break was thrown and the count
  // stayed at 1, so the broken-off operation was not counted; 1 when the first read failed; 2 for
  // a wrong count; 3 when nothing was thrown.
  EXPECT_EXIT(
      {
        SetFaultPlan({});
        if (BeginFileOperation("read", "/x") != 0) std::_Exit(1);
        RequestBreak();
        try {
          BeginFileOperation("read", "/x");
        } catch (const OperatorBreak&) {
          std::_Exit(CountedFileOperations() == 1 ? 0 : 2);
        }
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brdshufl::host
