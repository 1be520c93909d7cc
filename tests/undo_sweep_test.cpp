// A run stopped at any point loses nothing. A full /C of a sample installation is killed
// (SIGKILL, as a crash or a power cut would stop it) or broken off (an operator break) at each
// of its file operations in turn, and a /U at each of its own; what the stop left must be what
// its state says: nothing changed before the undo material is armed, every file as before or as
// the complete run makes it after, and a /U that puts back the installation as it was, byte for
// byte, with its modes and times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/area_order.h"
#include "support/sweep_fixture.h"
#include "support/undo_state.h"

namespace brdshufl::e2e {
namespace {

constexpr int kKilled = 128 + 9;
constexpr int kBroken = 255;
constexpr const char* kAsBefore = "The Installation Is As It Was Before The Import";

class UndoSweep : public SweepFixture<::testing::Test> {
 protected:
  void SetUp() override {
    SweepFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NE(after_, BytesOf(before_));
    inst_->Restore();
  }

  // Runs `args` with operation `n` of the run killed or broken off (`action` KILL or INT);
  // false when the run ended before it.
  bool RunStopped(const std::vector<std::string>& args, uint64_t n, const char* action,
                  RunResult& run) {
    run = inst_->Run(
        args, {{"BRDSHUFL_FAULT", std::to_string(n) + ":" + action}, {"BRDSHUFL_TRACE", "1"}});
    return CountedOperations(run.err) >= n;
  }

  void ExpectAsBefore(const std::string& what) {
    EXPECT_EQ(inst_->Files(), before_) << what;
    EXPECT_EQ(inst_->Material(), MaterialState::kNone) << what;
    EXPECT_EQ(inst_->TemporaryFiles(), std::vector<std::string>{}) << what;
  }

  void ExpectComplete(const std::string& what) {
    EXPECT_EQ(BytesOf(inst_->Files()), after_) << what;
    EXPECT_EQ(inst_->Material(), MaterialState::kComplete) << what;
    EXPECT_EQ(inst_->TemporaryFiles(), std::vector<std::string>{}) << what;
  }

  // Every file holds what it held before or what the complete run makes of it.
  void ExpectEachBeforeOrAfter(const std::string& what) {
    const auto now = BytesOf(inst_->Files());
    const auto before = BytesOf(before_);
    for (const auto& [name, bytes] : before) {
      const auto found = now.find(name);
      ASSERT_NE(found, now.end()) << what << ": " << name << " is gone";
      EXPECT_TRUE(found->second == bytes || found->second == after_.at(name))
          << what << ": " << name << " is neither as before nor as after";
    }
    for (const auto& [name, bytes] : now) {
      EXPECT_TRUE(before.contains(name) || after_.contains(name)) << what << ": " << name;
    }
  }

  void Undo(const std::string& what) {
    const RunResult undo = inst_->Run({"/U"});
    EXPECT_EQ(undo.exit_code, 0) << what << "\n" << undo.out;
    EXPECT_TRUE(ScreenHasLine(undo.out, kAsBefore)) << what;
    ExpectAsBefore(what + ", then /U");
  }

  // An import that was killed after arming its material and before it completed.
  void CheckInterrupted(const std::string& what) {
    ExpectEachBeforeOrAfter(what);
    const auto tree = SnapshotTree(inst_->root());
    const RunResult again = inst_->Run({"/C"});
    EXPECT_EQ(again.exit_code, 0) << what;
    EXPECT_TRUE(ScreenHasLine(again.out, "An Import Was Interrupted")) << what << again.out;
    EXPECT_EQ(SnapshotTree(inst_->root()), tree) << what << ": /C changed something";
    const RunResult listing = inst_->Run({"/L"});
    EXPECT_EQ(listing.exit_code, 0) << what;
    EXPECT_TRUE(
        ScreenHasLine(listing.out, "Run BRDSHUFL /U To Put The Installation Back As It Was"))
        << what << listing.out;
    Undo(what);
    const RunResult redo = inst_->Run({"/C"});
    EXPECT_EQ(redo.exit_code, 0) << what << redo.out;
    ExpectComplete(what + ", then /U and /C");
  }
};

TEST_F(UndoSweep, CompressKilledAtAnyPointLosesNothing) {
  uint64_t points = 0;
  for (uint64_t n = SweepStart(); !HasFailure(); n += SweepStride()) {
    inst_->Restore();
    RunResult run;
    if (!RunStopped({"/C"}, n, "KILL", run)) {
      EXPECT_EQ(run.exit_code, 0) << run.out;
      ExpectComplete("a run that was not killed");
      break;
    }
    ++points;
    const std::string what = "killed at operation " + std::to_string(n);
    ASSERT_EQ(run.exit_code, kKilled) << what << "\n" << run.out;
    switch (inst_->Material()) {
      case MaterialState::kNone:
      case MaterialState::kUnarmed: {
        EXPECT_EQ(inst_->Files(), before_) << what;
        const RunResult again = inst_->Run({"/C"});
        EXPECT_EQ(again.exit_code, 0) << what << again.out;
        ExpectComplete(what + ", then /C");
        break;
      }
      case MaterialState::kArmed:
        CheckInterrupted(what);
        break;
      case MaterialState::kComplete:
        EXPECT_EQ(BytesOf(inst_->Files()), after_) << what;
        Undo(what);
        break;
      case MaterialState::kUndoStarted:
        ADD_FAILURE() << what << ": an undo began";
        break;
    }
  }
  EXPECT_GT(points, SampledPoints(100));
}

// The material's originals are hard links, which no copy of the tree keeps: each /U works on
// the material of a /C of its own.
TEST_F(UndoSweep, UndoKilledAtAnyPointIsFinishedByTheNext) {
  uint64_t points = 0;
  for (uint64_t n = SweepStart(); !HasFailure(); n += SweepStride()) {
    inst_->Restore();
    ASSERT_EQ(inst_->Run({"/C"}).exit_code, 0);
    RunResult run;
    if (!RunStopped({"/U"}, n, "KILL", run)) {
      EXPECT_EQ(run.exit_code, 0) << run.out;
      ExpectAsBefore("a /U that was not killed");
      break;
    }
    ++points;
    const std::string what = "/U killed at operation " + std::to_string(n);
    ASSERT_EQ(run.exit_code, kKilled) << what << "\n" << run.out;
    ExpectEachBeforeOrAfter(what);
    const RunResult again = inst_->Run({"/U"});
    EXPECT_EQ(again.exit_code, 0) << what << "\n" << again.out;
    // Killed once it was removing the material, the undo had put everything back already.
    EXPECT_TRUE(ScreenHasLine(again.out, kAsBefore) ||
                ScreenHasLine(again.out, "There Is Nothing To Undo"))
        << what << "\n"
        << again.out;
    ExpectAsBefore(what + ", then /U");
  }
  EXPECT_GT(points, SampledPoints(10));
}

// An import after a complete one sets the material of that one aside until it has made its
// changes: killed at any point, it costs neither undo. /U then takes back one import after the
// other: the second, unless it changed nothing, then the first, unless the second was complete.
// The second imports the unedited list, which changes nothing, or one of another order.
TEST_F(UndoSweep, SecondImportKilledAtAnyPointKeepsTheUndoOfTheFirst) {
  for (const bool changes_nothing : {true, false}) {
    uint64_t points = 0;
    for (uint64_t n = SweepStart(); !HasFailure(); n += SweepStride()) {
      inst_->Restore();
      ASSERT_EQ(inst_->Run({"/C"}).exit_code, 0);
      const auto first = BytesOf(inst_->Files());
      ASSERT_EQ(inst_->Run({"/O"}).exit_code, 0);
      if (!changes_nothing) {
        std::vector<std::string> list = DosLines(ReadFile(inst_->work() + "/MSGCFG.IDX"));
        if (!list.empty() && list.back().empty()) list.pop_back();
        ASSERT_GE(list.size(), 2u);
        std::swap(list[0], list[1]);
        WriteFile(inst_->work() + "/MSGCFG.IDX", DosText(list));
      }
      RunResult run;
      if (!RunStopped({"/I"}, n, "KILL", run)) break;
      ++points;
      const std::string what = std::string(changes_nothing ? "/I of the same order" : "/I") +
                               " after /C, killed at operation " + std::to_string(n);
      ASSERT_EQ(run.exit_code, kKilled) << what << "\n" << run.out;
      if (changes_nothing) {
        EXPECT_EQ(BytesOf(inst_->Files()), first) << what;
      }
      const bool second_complete =
          inst_->Material() == MaterialState::kComplete && BytesOf(inst_->Files()) != first;
      for (int undo = 0; undo < 3; ++undo) {
        const RunResult run_undo = inst_->Run({"/U"});
        ASSERT_EQ(run_undo.exit_code, 0) << what << "\n" << run_undo.out;
        if (ScreenHasLine(run_undo.out, "There Is Nothing To Undo")) {
          EXPECT_GT(undo, 0) << what << ": the first /U found nothing to undo";
          break;
        }
        EXPECT_TRUE(ScreenHasLine(run_undo.out, kAsBefore)) << what << "\n" << run_undo.out;
      }
      if (second_complete) {
        EXPECT_EQ(BytesOf(inst_->Files()), first) << what;
        EXPECT_EQ(inst_->TemporaryFiles(), std::vector<std::string>{}) << what;
      } else {
        ExpectAsBefore(what + ", then /U until there was nothing to undo");
      }
    }
    EXPECT_GT(points, SampledPoints(50));
  }
}

TEST_F(UndoSweep, CompressBrokenOffAtAnyPointPutsEverythingBack) {
  uint64_t points = 0;
  for (uint64_t n = SweepStart(); !HasFailure(); n += SweepStride()) {
    inst_->Restore();
    RunResult run;
    if (!RunStopped({"/C"}, n, "INT", run)) break;
    ++points;
    const std::string what = "broken off at operation " + std::to_string(n);
    ASSERT_EQ(run.exit_code, kBroken) << what << "\n" << run.out;
    EXPECT_NE(run.out.find("^C"), std::string::npos) << what << "\n" << run.out;
    if (inst_->Material() == MaterialState::kComplete) {
      ExpectComplete(what);  // the break came once the import was complete
    } else {
      inst_->DropWindowsMaterialLeftovers();
      ExpectAsBefore(what);
    }
  }
  EXPECT_GT(points, SampledPoints(100));
}

}  // namespace
}  // namespace brdshufl::e2e
