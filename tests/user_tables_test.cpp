// End-to-end tests of the user tables and the system configuration: after /I or /C each user's
// combined-area flags and last-read pointers, and the two board numbers of QUICKCFG.DAT, have
// followed their areas; the checks that stop the import before anything changes; and the
// replacement of the tables, which never leaves a work file or a torn table behind.
#include "fixtures/user_tables.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/area_order.h"
#include "support/e2e.h"

namespace brdshufl::e2e {
namespace {

using Names = std::vector<std::string>;

const std::string kReady = "QuickBBS Message Base Is Ready For Use!";
const std::string kRebuilding = "\u25ac Rebuilding COMBINED.BBS";
const std::string kUpdating = "\u25ac Updating Last Read Pointers";
const std::string kBypassing =
    "\u25ac Extended LastRead Pointers Turned Off In QUICKCFG.DAT, Bypassing!";
const std::string kErrorOpeningLastRead = "\u25ac Error Opening LASTREAD.BBS";

// The MSGCFG.DAT names with each listed area at its board number, the other slots empty.
Names Slots(std::initializer_list<std::pair<int, std::string>> areas) {
  Names names(kBoardSlots);
  for (const auto& [board, name] : areas) names[static_cast<size_t>(board - 1)] = name;
  return names;
}

using test_tables::CombinedBytes;
using test_tables::LastReadBytes;

// The work files and replacement temporaries that a run could leave behind.
std::vector<std::string> LeftoverWorkFiles(const Fixture& fx, const TempDir& dir) {
  std::vector<std::string> found = LeftoverTemporaryFiles(dir.path());
  for (const std::string& name : ListDir(fx.quick())) {
    if (name == "LASTREAD.TMP") found.push_back(fx.QuickFile(name));
  }
  return found;
}

bool ShowsLines(const std::string& screen, const std::vector<std::string>& block) {
  const std::vector<std::string> lines = Lines(screen);
  return std::search(lines.begin(), lines.end(), block.begin(), block.end()) != lines.end();
}

// An installation with areas `names`, `users` users in both tables (each followed by
// `partial` bytes of a record cut short), and extended last-read pointers set to `extended`.
struct Installation {
  TempDir dir;
  Fixture fx{dir};

  void Write(const Names& names, int users, size_t partial = 0, uint8_t extended = 1) {
    fx.config().SetExtendedLastRead(extended);
    fx.WriteBasic(names);
    fx.WriteAreasBbs("; echomail areas\r\n");
    WriteFile(Combined(), CombinedBytes(users) + std::string(partial, '\xEE'));
    WriteFile(LastRead(), LastReadBytes(users) + std::string(partial, '\xDD'));
  }

  // /C when `list` is empty; otherwise /O, then MSGCFG.IDX holding `list`, then /I.
  RunResult Import(const std::vector<std::string>& list, RunOptions options = {}) {
    if (list.empty()) return fx.Run({"/C"}, std::move(options));
    Export(list);
    return fx.Run({"/I"}, std::move(options));
  }

  void Export(const std::vector<std::string>& list) {
    ASSERT_EQ(fx.Run({"/O"}).exit_code, 0);
    WriteFile(fx.WorkFile("MSGCFG.IDX"), DosText(list));
  }

  std::string Combined() const { return fx.QuickFile("COMBINED.BBS"); }
  std::string LastRead() const { return fx.QuickFile("LASTREAD.BBS"); }
  std::string Config() const { return fx.QuickFile("QUICKCFG.DAT"); }
};

// ---------------------------------------------------------------------------------------------
// Flags and pointers follow their areas.

struct MoveCase {
  std::string label;
  Names names;
  std::vector<std::string> list;  // MSGCFG.IDX for /I; empty for /C
  std::vector<int> sources;       // new board k holds the area of old board sources[k - 1]
  int users = 3;
  size_t partial = 57;  // bytes of a record cut short at the end of each table

  friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.label; }
};

std::vector<MoveCase> MoveCases() {
  std::vector<std::string> reversed;
  for (int board = kBoardSlots; board >= 1; --board) {
    reversed.push_back("Area " + std::to_string(board));
  }
  std::vector<int> all_reversed(kBoardSlots);
  std::iota(all_reversed.rbegin(), all_reversed.rend(), 1);
  return {
      {"ChainUnderCompressMovesEachOnce", Slots({{2, "Bee"}, {3, "Cee"}}), {}, {2, 3}},
      {"DroppedAreasCloseUp",
       Slots({{1, "A"}, {3, "C"}, {5, "E"}, {200, "Z"}}),
       {},
       {1, 3, 5, 200}},
      {"UnchangedAreasKeepTheirValues", Slots({{1, "A"}, {2, "B"}, {3, "C"}}), {}, {1, 2, 3}},
      {"OneMovedToTop",
       Slots({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}}),
       {"D", "A", "B", "C"},
       {4, 1, 2, 3}},
      {"TwoSwapped", Slots({{1, "A"}, {2, "B"}}), {"B", "A"}, {2, 1}},
      {"AllSlotsReversed", NumberedNames(), reversed, all_reversed},
      // Tables of several 64 KiB windows each, converted in runs of records.
      {"ManyUsersUnderCompress",
       Slots({{1, "A"}, {3, "C"}, {4, "D"}, {200, "Z"}}),
       {},
       {1, 3, 4, 200},
       700},
      {"ManyUsersAllSlotsReversed", NumberedNames(), reversed, all_reversed, 700},
      {"NoUsers", Slots({{2, "Bee"}}), {}, {2}, 0, 0},
      {"OnlyARecordCutShort", Slots({{2, "Bee"}}), {}, {2}, 0, 150},
  };
}

class UserTablesMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(UserTablesMove, FlagsAndPointersFollowTheirAreas) {
  const MoveCase& c = GetParam();
  Installation inst;
  inst.Write(c.names, c.users, c.partial);

  const RunResult result = inst.Import(c.list);

  ASSERT_EQ(result.exit_code, 0) << result.out;
  ASSERT_TRUE(ScreenHasLine(result.out, kReady));
  EXPECT_EQ(ReadFile(inst.Combined()), CombinedBytes(c.users, &c.sources));
  EXPECT_EQ(ReadFile(inst.LastRead()), LastReadBytes(c.users, &c.sources));
  EXPECT_EQ(LeftoverWorkFiles(inst.fx, inst.dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, UserTablesMove, ::testing::ValuesIn(MoveCases()),
                         CaseLabel<MoveCase>);

TEST(UserTables, ReplacedTablesKeepPermissionBitsAndOwner) {
  BRDSHUFL_SKIP_FOR_WINDOWS("Linux owners and modes");
  Installation inst;
  inst.Write(Slots({{2, "Bee"}}), 2);
  const bool privileged = ::geteuid() == 0;
  for (const std::string& path : {inst.Combined(), inst.LastRead()}) {
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    if (privileged) {
      ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
    }
  }

  const RunResult result = inst.Import({});

  ASSERT_EQ(result.exit_code, 0) << result.out;
  for (const std::string& path : {inst.Combined(), inst.LastRead()}) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << path;
    if (privileged) {
      EXPECT_EQ(info.st_uid, 12345u) << path;
      EXPECT_EQ(info.st_gid, 23456u) << path;
    }
  }
  EXPECT_EQ(LeftoverWorkFiles(inst.fx, inst.dir), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// Extended last-read pointers: only the value 1 turns the rewrite of LASTREAD.BBS on.

class UserTablesExtendedLastRead : public ::testing::TestWithParam<int> {};

TEST_P(UserTablesExtendedLastRead, DecidesWhetherLastReadIsRewritten) {
  const bool on = GetParam() == 1;
  Installation inst;
  inst.fx.config().SetBoardRef16(3);
  inst.Write(Slots({{2, "Bee"}, {3, "Cee"}}), 2, 0, static_cast<uint8_t>(GetParam()));
  const FileIdentity last_read_before = IdentityOf(inst.LastRead());

  const RunResult result = inst.Import({});

  ASSERT_EQ(result.exit_code, 0) << result.out;
  EXPECT_TRUE(ShowsLines(result.out, {kRebuilding, on ? kUpdating : kBypassing, "", kReady}))
      << result.out;
  const std::vector<int> sources = {2, 3};
  EXPECT_EQ(ReadFile(inst.LastRead()), on ? LastReadBytes(2, &sources) : LastReadBytes(2));
  EXPECT_EQ(IdentityOf(inst.LastRead()) == last_read_before, !on);
  SystemConfigRecord config;
  const std::string config_bytes = ReadFile(inst.Config());
  std::copy(config_bytes.begin(), config_bytes.end(), config.Bytes.begin());
  EXPECT_EQ(config.BoardRef16(), 2) << "translated either way";
}

INSTANTIATE_TEST_SUITE_P(Values, UserTablesExtendedLastRead, ::testing::Values(0, 1, 2),
                         [](const auto& param_info) {
                           return "Value" + std::to_string(param_info.param);
                         });

TEST(UserTables, MissingLastReadIsNoMatterWithPointersOff) {
  Installation inst;
  inst.Write(Slots({{2, "Bee"}}), 1, 0, 0);
  std::filesystem::remove(inst.LastRead());

  const RunResult result = inst.Import({});

  ASSERT_EQ(result.exit_code, 0) << result.out;
  EXPECT_TRUE(ScreenHasLine(result.out, kBypassing));
  EXPECT_FALSE(Exists(inst.LastRead()));
}

// ---------------------------------------------------------------------------------------------
// The two board fields of QUICKCFG.DAT. The list moves D to the top of A B C D, with board 5
// empty and dropped: 4 -> 1, 1 -> 2, 2 -> 3, 3 -> 4, 6 -> 5. Translated in place, one after the
// other, board 4 would travel on to 2, 3 and back to 4.

struct BoardFieldCase {
  std::string label;
  int16_t board16_before, board16_after;
  uint8_t board8_before, board8_after;

  friend void PrintTo(const BoardFieldCase& c, std::ostream* os) { *os << c.label; }
};

class UserTablesBoardFields : public ::testing::TestWithParam<BoardFieldCase> {};

TEST_P(UserTablesBoardFields, TranslatesTheTwoFieldsAndKeepsEveryOtherByte) {
  const BoardFieldCase& c = GetParam();
  Installation inst;
  SystemConfigRecord& config = inst.fx.config();
  for (size_t i = 0; i < config.Bytes.size(); ++i) {
    config.Bytes[i] = static_cast<uint8_t>((i * 13 + 7) & 0xFF);
  }
  config.SetMenuPath("");
  config.SetMsgBasePath("");
  config.SetBoardRef16(c.board16_before);
  config.SetBoardRef8(c.board8_before);
  inst.Write(Slots({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}, {6, "F"}}), 1, 0, 0);
  SystemConfigRecord expected = config;
  expected.SetBoardRef16(c.board16_after);
  expected.SetBoardRef8(c.board8_after);

  const RunResult result = inst.Import({"D", "A", "B", "C", "F"});

  ASSERT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(ReadFile(inst.Config()), RecordBytes(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserTablesBoardFields,
    ::testing::Values(BoardFieldCase{"MovedAreasWithoutChaining", 4, 1, 1, 2},
                      BoardFieldCase{"AreaMovedDown", 3, 4, 6, 5},
                      BoardFieldCase{"ZeroStays", 0, 0, 0, 0},
                      BoardFieldCase{"DroppedAreaStays", 5, 5, 5, 5},
                      BoardFieldCase{"BoardWithoutAreaStays", 200, 200, 200, 200},
                      // 262 is 0x0106: its low byte alone would be board 6.
                      BoardFieldCase{"WholeSixteenBitsCompared", 262, 262, 255, 255},
                      BoardFieldCase{"NegativeStays", -1, -1, 7, 7}),
    CaseLabel<BoardFieldCase>);

// ---------------------------------------------------------------------------------------------
// The preflight: a step that could not do its work stops the import before anything changes.

struct PreflightCase {
  std::string label;
  std::string remove;  // a file of the QuickBBS directory to remove first
  std::string fault;   // BRDSHUFL_FAULT, with QUICK for the QuickBBS directory
  int exit_code;
  std::string line;  // shown on the screen, with QUICK for the QuickBBS directory

  friend void PrintTo(const PreflightCase& c, std::ostream* os) { *os << c.label; }
};

std::string WithQuick(std::string text, const std::string& quick) {
  if (const size_t at = text.find("QUICK"); at != std::string::npos) text.replace(at, 5, quick);
  return text;
}

class UserTablesPreflight : public ::testing::TestWithParam<PreflightCase> {};

TEST_P(UserTablesPreflight, StopsTheImportWithNothingChanged) {
  const PreflightCase& c = GetParam();
  Installation inst;
  inst.Write(Slots({{1, "A"}, {2, "B"}}), 2);
  if (!c.remove.empty()) std::filesystem::remove(inst.fx.QuickFile(c.remove));
  inst.Export({"B", "A"});
  const auto before = SnapshotTree(inst.dir.path());
  RunOptions options;
  if (!c.fault.empty()) {
    options.env.emplace_back("BRDSHUFL_FAULT", WithQuick(c.fault, inst.fx.quick()));
  }

  const RunResult result = inst.fx.Run({"/I"}, options);

  EXPECT_EQ(result.exit_code, c.exit_code) << result.out;
  EXPECT_TRUE(ScreenHasLine(result.out, WithQuick(c.line, inst.fx.quick())));
  EXPECT_FALSE(ScreenHasLine(result.out, kReady));
  EXPECT_EQ(SnapshotTree(inst.dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserTablesPreflight,
    ::testing::Values(
        PreflightCase{"CombinedMissing", "COMBINED.BBS", "", 2,
                      "Runtime error 002 at open QUICK/COMBINED.BBS: file not found."},
        PreflightCase{"CombinedDoesNotOpen", "", "1:EACCES:open QUICK/COMBINED.BBS", 5,
                      "Runtime error 005 at open QUICK/COMBINED.BBS: permission denied."},
        PreflightCase{"CombinedCannotBeReplaced", "", "1:EACCES:probe QUICK/COMBINED.BBS", 5,
                      "Runtime error 005 at create QUICK/COMBINED.BBS: permission denied."},
        // The first open of QUICKCFG.DAT is the one that reads it at start.
        PreflightCase{"QuickCfgDoesNotOpen", "", "2:EACCES:open QUICK/QUICKCFG.DAT", 5,
                      "Runtime error 005 at open QUICK/QUICKCFG.DAT: permission denied."},
        PreflightCase{"LastReadMissing", "LASTREAD.BBS", "", 0, kErrorOpeningLastRead},
        PreflightCase{"LastReadDoesNotOpen", "", "1:EACCES:open QUICK/LASTREAD.BBS", 0,
                      kErrorOpeningLastRead}),
    CaseLabel<PreflightCase>);

// A table the run may read but not write stops it as well, with the real permissions of an
// unprivileged user.
struct ReadOnlyCase {
  std::string name;  // the read-only file of the QuickBBS directory
  int exit_code;
  std::string line;  // with QUICK for the QuickBBS directory

  friend void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }
};

class UserTablesReadOnly : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(UserTablesReadOnly, StopsTheImportWithNothingChanged) {
  BRDSHUFL_SKIP_FOR_WINDOWS("an unprivileged Linux user (setpriv)");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  const ReadOnlyCase& c = GetParam();
  Installation inst;
  inst.Write(Slots({{1, "A"}, {2, "B"}}), 2);
  inst.Export({"B", "A"});
  for (const std::string& path : {inst.fx.quick(), inst.fx.work()}) ::chmod(path.c_str(), 0777);
  for (const std::string& file : ListDir(inst.fx.quick())) {
    ::chmod(inst.fx.QuickFile(file).c_str(), file == c.name ? 0444 : 0666);
  }
  for (const std::string& file : ListDir(inst.fx.work())) {
    ::chmod(inst.fx.WorkFile(file).c_str(), 0666);
  }
  const auto before = SnapshotTree(inst.dir.path());
  RunOptions options;
  options.cwd = inst.fx.work();
  options.env.emplace_back("QUICK", inst.fx.quick());

  const RunResult result =
      RunProgram("/usr/bin/setpriv",
                 {"--reuid=65534", "--regid=65534", "--clear-groups", BinaryPath(), "/I"}, options);

  EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
  EXPECT_TRUE(ScreenHasLine(result.out, WithQuick(c.line, inst.fx.quick())));
  EXPECT_EQ(SnapshotTree(inst.dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UserTablesReadOnly,
    ::testing::Values(
        ReadOnlyCase{"COMBINED.BBS", 5,
                     "Runtime error 005 at open QUICK/COMBINED.BBS: permission denied."},
        ReadOnlyCase{"LASTREAD.BBS", 0, kErrorOpeningLastRead}),
    [](const auto& param_info) { return param_info.param.name.substr(0, 8); });

// ---------------------------------------------------------------------------------------------
// A failure while a table is written leaves every table as it was (one already replaced is put
// back), and no work file behind.

struct StepFaultCase {
  std::string label;
  std::string fault;  // BRDSHUFL_FAULT, with QUICK for the QuickBBS directory, WORK for the start
  int exit_code;

  friend void PrintTo(const StepFaultCase& c, std::ostream* os) { *os << c.label; }
};

class UserTablesStepFault : public ::testing::TestWithParam<StepFaultCase> {};

TEST_P(UserTablesStepFault, LeavesEachTableWholeAndNoWorkFile) {
  const StepFaultCase& c = GetParam();
  Installation inst;
  inst.Write(Slots({{2, "Bee"}, {3, "Cee"}}), 300);
  std::string fault = WithQuick(c.fault, inst.fx.quick());
  if (const size_t at = fault.find("WORK"); at != std::string::npos) {
    fault.replace(at, 4, inst.fx.work());
  }
  RunOptions options;
  options.env.emplace_back("BRDSHUFL_FAULT", fault);

  const RunResult result = inst.Import({}, options);

  EXPECT_EQ(result.exit_code, c.exit_code) << result.out;
  EXPECT_EQ(ReadFile(inst.Combined()), CombinedBytes(300));
  EXPECT_EQ(ReadFile(inst.LastRead()), LastReadBytes(300));
  EXPECT_EQ(LeftoverWorkFiles(inst.fx, inst.dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserTablesStepFault,
    ::testing::Values(StepFaultCase{"CombinedWrite", "1:ENOSPC:write QUICK/COMBINED.BBS", 101},
                      StepFaultCase{"CombinedRead", "1:EIO:read QUICK/COMBINED.BBS", 162},
                      StepFaultCase{"CombinedCommit", "1:ENOSPC:commit QUICK/COMBINED.BBS", 101},
                      StepFaultCase{"LastReadWorkFileWrite", "1:ENOSPC:write QUICK/LASTREAD.TMP",
                                    101},
                      StepFaultCase{"LastReadRename", "1:EIO:rename QUICK/LASTREAD.TMP", 162}),
    CaseLabel<StepFaultCase>);

}  // namespace
}  // namespace brdshufl::e2e
