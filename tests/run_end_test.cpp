// How a run ends, as a sysop and a script see it: every stop that changed nothing says so, once
// and last (before a "Runtime error"); with BRDSHUFL_STRICT_EXIT set such a stop exits 10 while
// every other end keeps its code; and plain output comes row by row, so that a log of a killed
// run holds every row finished up to the kill.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/exit_codes.h"
#include "support/area_order.h"
#include "support/undo_state.h"

namespace brdshufl::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNothingChanged = "Nothing Has Been Changed";
constexpr const char* kStrict = "BRDSHUFL_STRICT_EXIT";
// What MSGCFG.OLD holds before each stop: no run that stops may have replaced it.
constexpr const char* kOldConfig = "MSGCFG.OLD of an earlier export";

const std::vector<std::string> kSampleArgs = {"--seed",  "11", "--areas", "16", "--messages", "40",
                                              "--users", "3",  "--menus", "2"};

using Env = std::vector<std::pair<std::string, std::string>>;

// A sample installation, written once per test.
class RunEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SampleToolPath().empty()) GTEST_SKIP() << "no sample tool";
    inst_.emplace(dir_, kSampleArgs);
  }

  std::string ListFile() const { return inst_->work() + "/MSGCFG.IDX"; }

  TempDir dir_;
  std::optional<SampleCase> inst_;
};

// ---------------------------------------------------------------------------------------
// Each kind of stop before the first change.

struct StopCase {
  std::string label;
  std::function<void(const SampleCase&)> prepare;
  std::vector<std::string> args;
  Env env;
  std::string line;  // a line the stop shows before
  int exit_code;     // without BRDSHUFL_STRICT_EXIT; 10 with it, for a stop of code 0
  bool runtime_error = false;

  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }
};

void Export(const SampleCase& s) { ASSERT_EQ(s.Run({"/O"}).exit_code, 0); }

void EditList(const SampleCase& s, const std::function<void(std::vector<std::string>&)>& edit) {
  Export(s);
  const std::string list = s.work() + "/MSGCFG.IDX";
  std::vector<std::string> lines = DosLines(ReadFile(list));
  edit(lines);
  WriteFile(list, DosText(lines));
}

void Nothing(const SampleCase&) {}

std::vector<StopCase> StopCases() {
  return {
      {"MissingWorkFile",
       Nothing,
       {"/I"},
       {},
       "Missing Important File Created By Required First Run",
       0},
      {"StaleWorkFile",
       [](const SampleCase& s) {
         Export(s);
         const std::string numbers = s.work() + "/BRDSHUFL.NUM";
         std::vector<std::string> lines = DosLines(ReadFile(numbers));
         lines[0] = "15";
         WriteFile(numbers, DosText(lines));
       },
       {"/I"},
       {},
       "BRDSHUFL.NUM Does Not Belong To MSGCFG.TMP, It Is Left From Another Run",
       0},
      {"RefusedList",
       [](const SampleCase& s) { EditList(s, [](auto& l) { l[1] = l[0]; }); },
       {"/I"},
       {},
       "Each Area Must Be Listed Exactly Once; MSGCFG.DAT Has Not Been Changed",
       0},
      {"AreasBbsLine",
       [](const SampleCase& s) {
         const std::string path = s.quick() + "/AREAS.BBS";
         WriteFile(path, ReadFile(path) + "GARBLED\r\n");
       },
       {"/C"},
       {},
       "Error Encountered In AREAS.BBS",
       0},
      {"AnswerN",
       [](const SampleCase& s) { fs::remove(s.quick() + "/AREAS.BBS"); },
       {"/C"},
       {},
       "Program Halted At Operator Request!",
       0},
      {"BadDir",
       [](const SampleCase& s) { fs::remove_all(s.quick() + "/MENUS"); },
       {"/C"},
       {},
       "Bad Dir",
       0},
      {"NoRoom", Nothing, {"/C"}, {{"BRDSHUFL_FAULT", "1:ENOSPC:room "}}, "Not Enough Room On ", 0},
      {"InterruptedImport",
       [](const SampleCase& s) {
         Export(s);
         ASSERT_EQ(s.Run({"/I"}, {{"BRDSHUFL_FAULT", "3:KILL:rename "}}).exit_code, 128 + 9);
       },
       {"/C"},
       {},
       "An Import Was Interrupted",
       0},
      {"NothingToUndo", Nothing, {"/U"}, {}, "There Is Nothing To Undo", 0},
      {"ChangedSinceTheImport",
       [](const SampleCase& s) {
         ASSERT_EQ(s.Run({"/C"}).exit_code, 0);
         WriteFile(s.quick() + "/AREAS.BBS", "; edited since\r\n");
       },
       {"/U"},
       {},
       "The Import Cannot Be Undone",
       0},
      {"MissingMessageHeaders",
       [](const SampleCase& s) { fs::remove(s.quick() + "/MSG/MSGHDR.BBS"); },
       {"/C"},
       {},
       "Error Opening MSGHDR.BBS",
       kExitFirstFileMissing},
      {"PreflightOpenFails",
       Nothing,
       {"/C"},
       {{"BRDSHUFL_FAULT", "1:EACCES:COMBINED.BBS"}},
       "",
       5,
       true},
      {"BreakBeforeTheFirstChange",
       Nothing,
       {"/C"},
       {{"BRDSHUFL_FAULT", "1:INT:AREAS.BBS"}},
       "^C",
       kExitOperatorBreak},
  };
}

class RunEndStop : public RunEnd, public ::testing::WithParamInterface<StopCase> {};

// The stop ends with "Nothing Has Been Changed", once, before a runtime error's lines; the
// QuickBBS directory, MSGCFG.OLD included, is as it was; and with BRDSHUFL_STRICT_EXIT a stop
// of code 0 exits 10, any other keeps its code.
TEST_P(RunEndStop, SaysNothingHasBeenChangedAndChangesNothing) {
  const StopCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(c.prepare(*inst_));
  WriteFile(inst_->quick() + "/MSGCFG.OLD", kOldConfig);
  inst_->Keep();
  const auto before = SnapshotTree(inst_->quick());

  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "strict" : "default");
    inst_->Restore();
    Env env = c.env;
    if (strict) env.emplace_back(kStrict, "1");
    const RunResult run = inst_->Run(c.args, env);

    const int expected = strict && c.exit_code == kExitNormal ? kExitNotDone : c.exit_code;
    EXPECT_EQ(run.exit_code, expected) << run.out;
    if (!c.line.empty()) {
      EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    }
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    if (c.runtime_error) {
      EXPECT_TRUE(lines.back().starts_with("Runtime error ")) << run.out;
      lines.pop_back();
    }
    EXPECT_EQ(lines.back(), kNothingChanged) << run.out;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kNothingChanged), 1) << run.out;
    EXPECT_EQ(SnapshotTree(inst_->quick()), before);
    EXPECT_EQ(ReadFile(inst_->quick() + "/MSGCFG.OLD"), kOldConfig);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEndStop, ::testing::ValuesIn(StopCases()), CaseLabel<StopCase>);

// A check that fails to read a file says that nothing has been changed, and its runtime error
// stays the last line.
TEST_F(RunEnd, RuntimeErrorOfACheckStaysTheLastLine) {
  const RunResult run = inst_->Run({"/V"}, {{"BRDSHUFL_FAULT", "1:EIO:MSGINFO.BBS"}});
  ASSERT_EQ(run.exit_code, 162) << run.out;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], kNothingChanged) << run.out;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kNothingChanged), 1) << run.out;
}

// The guard's stops, another run holding the installation and another program holding one of
// its files, say it once and exit 10 on request; /V that could not check exits 10 either way.
TEST_F(RunEnd, GuardStopsFollowTheSameRules) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux process holding a file is found through /proc; wine sees the handles of its own "
      "programs only");
  const auto expect_stop = [](const RunResult& run, int code, const std::string& line) {
    EXPECT_EQ(run.exit_code, code) << run.out;
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_EQ(lines.back(), kNothingChanged) << run.out;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kNothingChanged), 1) << run.out;
  };
  {
    const int dir = ::open(inst_->quick().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    ASSERT_EQ(::flock(dir, LOCK_EX | LOCK_NB), 0);
    const std::string busy = "Another BRDSHUFL Is Working On This Installation";
    expect_stop(inst_->Run({"/C"}), 0, busy);
    expect_stop(inst_->Run({"/C"}, {{kStrict, "1"}}), kExitNotDone, busy);
    expect_stop(inst_->Run({"/V"}), kExitNotDone, busy);
    expect_stop(inst_->Run({"/V"}, {{kStrict, "1"}}), kExitNotDone, busy);
    ::close(dir);
  }
  const int held = ::open((inst_->quick() + "/MSG/MSGHDR.BBS").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string open = "MSGHDR.BBS Is Open In Process ";
  expect_stop(inst_->Run({"/C"}), 0, open);
  expect_stop(inst_->Run({"/C"}, {{kStrict, "1"}}), kExitNotDone, open);
  ::close(held);
}

// A stop after the first change keeps its own last word: the import's rollback.
TEST_F(RunEnd, StopAfterTheFirstChangeSaysTheImportWasPutBack) {
  const RunResult run = inst_->Run(
      {"/C"}, {{"BRDSHUFL_FAULT", "1:EIO:create " + inst_->quick() + "/MSG/MSGIDX.BBS"}});
  EXPECT_EQ(run.exit_code, 162) << run.out;
  EXPECT_TRUE(ScreenHasLine(run.out, "The Installation Is As It Was Before The Import"));
  EXPECT_FALSE(ScreenHasLine(run.out, kNothingChanged));
  EXPECT_TRUE(Lines(run.out).back().starts_with("Runtime error 162 at create ")) << run.out;
}

// /C writes MSGCFG.OLD only once its import passed its checks; /O alone writes it as before.
TEST_F(RunEnd, CompressReplacesMsgcfgOldOnlyOnceItsChecksPassed) {
  const std::string old_config = inst_->quick() + "/MSGCFG.OLD";
  const std::string config = ReadFile(inst_->quick() + "/MSGCFG.DAT");
  WriteFile(old_config, kOldConfig);
  ASSERT_EQ(inst_->Run({"/C"}).exit_code, 0);
  EXPECT_EQ(ReadFile(old_config), config);

  inst_->Restore();
  WriteFile(old_config, kOldConfig);
  ASSERT_EQ(inst_->Run({"/O"}).exit_code, 0);
  EXPECT_EQ(ReadFile(old_config), config);
}

// ---------------------------------------------------------------------------------------
// Exit codes a script can trust.

struct CodeCase {
  std::string label;
  std::function<void(const SampleCase&)> prepare;
  std::vector<std::string> args;
  int exit_code;  // with BRDSHUFL_STRICT_EXIT set and without it alike
  std::string line;

  friend void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.label; }
};

std::vector<CodeCase> CodeCases() {
  const auto damage_index = [](const SampleCase& s) {
    WriteFile(s.quick() + "/MSG/MSGINFO.BBS", "");
  };
  return {
      {"Listing", Nothing, {"/L"}, 0, "You May Now Use MSGCFG.LST As A Master Area Listing"},
      {"Export", Nothing, {"/O"}, 0, "Edit MSGCFG.IDX With Your Favorite Text Editor"},
      {"Compress", Nothing, {"/C"}, 0, "QuickBBS Message Base Is Ready For Use!"},
      {"Import", Export, {"/I"}, 0, "QuickBBS Message Base Is Ready For Use!"},
      {"Preview", Export, {"/P"}, 0, "Nothing Has Been Changed; BRDSHUFL /I Does The Import"},
      {"Undo",
       [](const SampleCase& s) { ASSERT_EQ(s.Run({"/C"}).exit_code, 0); },
       {"/U"},
       0,
       "The Installation Is As It Was Before The Import"},
      {"CheckClean", Nothing, {"/V"}, 0, "No Problem Found, Nothing Has Been Changed"},
      {"CheckFindsAProblem",
       damage_index,
       {"/V"},
       kExitProblemsFound,
       "1 Problem Found, Nothing Has Been Changed"},
      {"Help", Nothing, {"--help"}, 0, "Program Aborting!"},
      {"NoArgument", Nothing, {}, 0, "Program Aborting!"},
      {"Version", Nothing, {"--version"}, 0, "BRDSHUFL V 2.00"},
      {"RuntimeError",
       [](const SampleCase& s) { fs::remove(s.quick() + "/QUICKCFG.DAT"); },
       {"/L"},
       2,
       "Nothing Has Been Changed"},
  };
}

class RunEndCode : public RunEnd, public ::testing::WithParamInterface<CodeCase> {};

// A run that does what its switch asks, or ends with a code of its own, exits the same with
// BRDSHUFL_STRICT_EXIT set: an empty value counts as not set.
TEST_P(RunEndCode, IsTheSameWhateverTheSetting) {
  const CodeCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(c.prepare(*inst_));
  inst_->Keep();
  for (const std::string value : {"", "1", "yes"}) {
    SCOPED_TRACE(kStrict + std::string("=") + value);
    inst_->Restore();
    const RunResult run = inst_->Run(c.args, {{kStrict, value}});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
    EXPECT_TRUE(ScreenHasLine(run.out, c.line));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEndCode, ::testing::ValuesIn(CodeCases()), CaseLabel<CodeCase>);

// The usage text after a word that is not a switch is a stop like the others for a script,
// and ends with its own three lines, not with "Nothing Has Been Changed".
TEST_F(RunEnd, UsageAfterAWrongSwitchIsNotDone) {
  const RunResult plain = inst_->Run({"/X"});
  const RunResult strict = inst_->Run({"/X"}, {{kStrict, "1"}});
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(strict.exit_code, kExitNotDone);
  EXPECT_EQ(strict.out, plain.out);
  EXPECT_TRUE(Lines(plain.out).back().starts_with("BRDSHUFL.DOC Is ")) << plain.out;
}

// ---------------------------------------------------------------------------------------
// Plain output that keeps pace.

// A /C killed half-way leaves a log holding the banner and every row finished up to the kill,
// as the whole run shows them: the counter of the message headers with its last value.
TEST_F(RunEnd, KilledRunLeavesEveryFinishedRowInItsLog) {
  const RunResult killed = inst_->Run(
      {"/C"}, {{"BRDSHUFL_FAULT", "1:KILL:create " + inst_->quick() + "/MSG/MSGIDX.BBS"}});
  ASSERT_EQ(killed.exit_code, 128 + 9) << killed.out;
  inst_->Restore();
  const RunResult whole = inst_->Run({"/C"});
  ASSERT_EQ(whole.exit_code, 0) << whole.out;

  const std::vector<std::string> log = Lines(killed.out);
  const std::vector<std::string> all = Lines(whole.out);
  ASSERT_LE(log.size(), all.size()) << killed.out;
  EXPECT_EQ(log,
            std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(log.size())));
  EXPECT_EQ(log.at(1), "BRDSHUFL V 2.00");
  EXPECT_TRUE(ScreenHasLine(killed.out, "\u25ac Total Messages : 40"));
  EXPECT_TRUE(ScreenHasLine(killed.out, "\u25ac Current Message: 40"));
}

}  // namespace
}  // namespace brdshufl::e2e
