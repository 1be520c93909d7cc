// End-to-end tests of the message base: the headers renumbered by /I and /C, the three index
// files regenerated from them, the screen of both passes, the refusal of a base too large for
// 16-bit header positions, and the checks that stop the import before anything changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixtures/header_samples.h"
#include "msgbase/msg_header.h"
#include "msgbase/msg_index.h"
#include "support/area_order.h"
#include "support/driver_support.h"
#include "support/e2e.h"
#include "support/terminal.h"

namespace brdshufl::e2e {
namespace {

using namespace std::string_literals;

const std::string kReady = "QuickBBS Message Base Is Ready For Use!";

// One MSGTOIDX.BBS record: the length byte, the text, zeros up to 36 bytes.
std::string ToEntry(std::string_view text) {
  std::string entry(MsgToIndexRecord::kSize, '\0');
  entry[0] = static_cast<char>(text.size());
  entry.replace(1, text.size(), text);
  return entry;
}

std::string InfoBytes(int16_t lowest, int16_t highest, int16_t active,
                      const std::vector<std::pair<int, int16_t>>& per_board = {}) {
  MsgInfoRecord info;
  info.SetLowestNumber(lowest);
  info.SetHighestNumber(highest);
  info.SetActiveTotal(active);
  for (const auto& [board, count] : per_board) info.SetActivePerBoard(board, count);
  return RecordBytes(info);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The file of the QuickBBS directory named `name` ignoring letter case: the index files the
// program creates take the lower-case names it gives them.
std::string BaseFile(const Fixture& fx, std::string_view name) {
  for (const std::string& entry : ListDir(fx.quick())) {
    if (Lower(entry) == Lower(std::string(name))) return fx.QuickFile(entry);
  }
  ADD_FAILURE() << name << " not found in " << fx.quick();
  return fx.QuickFile(name);
}

std::string ReadBaseFile(const Fixture& fx, std::string_view name) {
  const std::string path = BaseFile(fx, name);
  return Exists(path) ? ReadFile(path) : std::string();
}

// The screen row of `line` in plain output, counted from the last banner, whose title stands on
// row 2; 0 when the line is not shown. Plain output shows the rows in screen order with blank
// rows between them as empty lines, so this holds while no row is written again.
int RowOf(const std::string& out, const std::string& line) {
  const std::vector<std::string> lines = Lines(out);
  size_t title = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "BRDSHUFL V 2.00") title = i;
  }
  for (size_t i = title; i < lines.size(); ++i) {
    if (lines[i] == line) return static_cast<int>(i - title) + 2;
  }
  return 0;
}

// The names of MSGCFG.DAT: `areas` at their board numbers, every other slot empty.
std::vector<std::string> Boards(std::initializer_list<std::pair<int, std::string>> areas) {
  std::vector<std::string> names(kBoardSlots);
  for (const auto& [board, name] : areas) names[static_cast<size_t>(board - 1)] = name;
  return names;
}

// An installation with an echomail list, `names` and `headers`.
void WriteInstallation(Fixture& fx, const std::vector<std::string>& names,
                       const std::vector<MsgHeaderRecord>& headers, std::string_view tail = {}) {
  fx.WriteBasic(names);
  fx.WriteAreasBbs("; echomail areas\r\n");
  WriteFile(fx.QuickFile("MSGHDR.BBS"), HeaderFileBytes(headers) + std::string(tail));
}

// ---------------------------------------------------------------------------------------------
// An edited order: moves in a cycle, a move over a dropped slot, drops, and headers the maps do
// not name.

TEST(MessageBase, ImportRenumbersHeadersAndRegeneratesTheIndexes) {
  TempDir dir;
  Fixture fx(dir);
  const std::string long_name = "Recipient With A Name Longer Than Thirty-Five";
  const std::vector<MsgHeaderRecord> before = {
      SampleHeader(1, 1, 0x00, "Sysop", 1),       // area 1 becomes 2
      SampleHeader(2, 2, 0x00, "Al", 2),          // 2 becomes 3
      SampleHeader(3, 3, 0x02, "Bo", 3),          // 3 becomes 1
      SampleHeader(4, 4, 0x00, "Cy", 4),          // dropped
      SampleHeader(5, 4, 0x01, "Di", 5),          // dropped, already deleted
      SampleHeader(6, 5, 0x10, "Ed", 6),          // 5 becomes 4, received
      SampleHeader(7, 0, 0x00, "Flo", 7),         // board 0
      SampleHeader(32500, 6, 0x10, "Gus", 8),     // dropped and received
      SampleHeader(8, 201, 0x00, long_name, 9)};  // no area
  WriteInstallation(fx, Boards({{1, "Alpha"}, {2, "Beta"}, {3, "Gamma"}, {5, "Epsilon"}}), before,
                    "a partial header");
  WriteFile(fx.QuickFile("MSGIDX.BBS"), std::string(1000, 'i'));
  WriteFile(fx.QuickFile("MSGTOIDX.BBS"), std::string(1000, 't'));
  WriteFile(fx.QuickFile("MSGINFO.BBS"), std::string(1000, 'n'));
  ASSERT_EQ(fx.Run({"/O"}).exit_code, 0);
  WriteFile(fx.WorkFile("MSGCFG.IDX"), DosText({"Gamma", "Alpha", "Beta", "Epsilon"}));

  const RunResult run = RunPlain(fx, {"/I"});

  ASSERT_EQ(run.exit_code, 0) << run.out;
  std::vector<MsgHeaderRecord> after = before;
  after[0].Bytes[26] = 2;
  after[1].Bytes[26] = 3;
  after[2].Bytes[26] = 1;
  after[3].Bytes[24] = 0x01;
  after[5].Bytes[26] = 4;
  after[7].Bytes[24] = 0x11;
  EXPECT_EQ(ReadFile(fx.QuickFile("MSGHDR.BBS")), HeaderFileBytes(after) + "a partial header");
  EXPECT_EQ(ReadFile(fx.QuickFile("MSGIDX.BBS")),
            "\x01\x00\x02"
            "\x02\x00\x03"
            "\x03\x00\x01"
            "\xFF\xFF\x04"
            "\xFF\xFF\x04"
            "\x06\x00\x04"
            "\x07\x00\x00"
            "\xFF\xFF\x06"
            "\x08\x00\xC9"s);
  EXPECT_EQ(ReadFile(fx.QuickFile("MSGTOIDX.BBS")),
            ToEntry("Sysop") + ToEntry("Al") + ToEntry("Bo") + ToEntry("* Deleted *") +
                ToEntry("* Deleted *") + ToEntry("* Received *") + ToEntry("Flo") +
                ToEntry("* Received *") + ToEntry(long_name.substr(0, 35)));
  EXPECT_EQ(ReadFile(fx.QuickFile("MSGINFO.BBS")),
            InfoBytes(1, 32500, 6, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}));

  EXPECT_TRUE(ScreenHasLine(run.out, "\u25ac ReIndexing     : MSGHDR.BBS   * DO NOT DISTURB *"));
  EXPECT_TRUE(ScreenHasLine(run.out, "\u25ac Total Messages : 9"));
  EXPECT_EQ(RowOf(run.out, "\u25ac Current Message: 9"), 17);
  EXPECT_EQ(RowOf(run.out, "\u25ac Reindexing Message Base (9    )"), 18);
  EXPECT_TRUE(ScreenHasLine(run.out, kReady));
  EXPECT_EQ(LeftoverTemporaryFiles(dir.path()), std::vector<std::string>{});
}

// /C with the areas in use at the head of the configuration: nothing moves, so the headers are
// not written at all, and the index files are created.
TEST(MessageBase, CompressLeavesAnUnmovedBaseUnwritten) {
  TempDir dir;
  Fixture fx(dir);
  const std::vector<MsgHeaderRecord> headers = {
      SampleHeader(10, 2, 0x00, "Al", 1), SampleHeader(11, 1, 0x04, "Bo", 2),
      SampleHeader(12, 2, 0x01, "Cy", 3), SampleHeader(9, 0, 0, "Di", 4)};
  WriteInstallation(fx, Boards({{1, "One"}, {2, "Two"}}), headers);
  const std::string before = ReadFile(fx.QuickFile("MSGHDR.BBS"));

  const RunResult run = fx.Run({"/C"}, WithEnv({{"BRDSHUFL_TRACE", "1"}}));

  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(ReadFile(fx.QuickFile("MSGHDR.BBS")), before);
  EXPECT_EQ(run.err.find("write " + fx.QuickFile("MSGHDR.BBS")), std::string::npos) << run.err;
  EXPECT_EQ(ReadBaseFile(fx, "MSGIDX.BBS"), "\x0A\x00\x02\x0B\x00\x01\xFF\xFF\x02\x09\x00\x00"s);
  EXPECT_EQ(ReadBaseFile(fx, "MSGTOIDX.BBS"),
            ToEntry("Al") + ToEntry("Bo") + ToEntry("* Deleted *") + ToEntry("Di"));
  EXPECT_EQ(ReadBaseFile(fx, "MSGINFO.BBS"), InfoBytes(9, 12, 3, {{1, 1}, {2, 1}}));
}

TEST(MessageBase, EmptyBaseGetsEmptyIndexesAndTheStartingSummary) {
  TempDir dir;
  Fixture fx(dir);
  WriteInstallation(fx, Boards({{2, "Two"}}), {});

  const RunResult run = RunPlain(fx, {"/C"});

  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(ReadFile(fx.QuickFile("MSGHDR.BBS")), "");
  EXPECT_EQ(ReadBaseFile(fx, "MSGIDX.BBS"), "");
  EXPECT_EQ(ReadBaseFile(fx, "MSGTOIDX.BBS"), "");
  EXPECT_EQ(ReadBaseFile(fx, "MSGINFO.BBS"), InfoBytes(32000, 0, 0));
  EXPECT_TRUE(ScreenHasLine(run.out, "\u25ac Total Messages : 0"));
  EXPECT_EQ(RowOf(run.out, "\u25ac Current Message:"), 17);
  EXPECT_EQ(RowOf(run.out, "\u25ac Reindexing Message Base (     )"), 18);
}

// Without AREAS.BBS (the operator goes on without it) the counters stand three rows higher. The
// answer to the question is shown on row 10 and every line after it follows on the next row, so
// the counters stand on rows 14 and 15 when no blank line comes between them.
TEST(MessageBase, CountersMoveUpWithoutAreasBbs) {
  TempDir dir;
  Fixture fx(dir);
  fx.WriteBasic(Boards({{2, "Two"}, {3, "Three"}}));
  fx.WriteHeaders(
      {SampleHeader(1, 3, 0, "Al"), SampleHeader(2, 1, 0, "Bo"), SampleHeader(3, 2, 0, "Cy")});

  RunOptions options;
  options.stdin_data = "Y";
  const RunResult run = RunPlain(fx, {"/C"}, options);

  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::vector<std::string> expected = {
      "Continuing Without Areas.bbs Support At Operators Request!",  // row 10
      "Writing Out Blank Records Until 200 Records.",
      "\u25ac ReIndexing     : MSGHDR.BBS   * DO NOT DISTURB *",
      "\u25ac Total Messages : 3",
      "\u25ac Current Message: 3",  // row 14
      "\u25ac Reindexing Message Base (3    )"};
  const std::vector<std::string> lines = Lines(run.out);
  EXPECT_NE(std::search(lines.begin(), lines.end(), expected.begin(), expected.end()), lines.end())
      << run.out;
  EXPECT_EQ(ReadBaseFile(fx, "MSGIDX.BBS"), "\x01\x00\x02\xFF\xFF\x01\x03\x00\x01"s);
}

// On a terminal a counter drawn for each of 32767 headers would be 32767 updates; drawn about
// 30 times a second it is a handful, and the last one shows the final value.
TEST(MessageBase, TerminalCountersAreRedrawnSparinglyAndEndOnTheFinalValue) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  TempDir dir;
  Fixture fx(dir);
  WriteInstallation(fx, Boards({{2, "Two"}}), {});
  ASSERT_EQ(::truncate(fx.QuickFile("MSGHDR.BBS").c_str(), 32767 * 187), 0);

  const PtyResult run = RunOnPty(InFixture(fx, {"/C"}));

  ASSERT_EQ(run.exit_code, 0) << run.out;
  for (const std::string position : {"\x1b[17;20H", "\x1b[18;28H"}) {
    size_t draws = 0;
    for (size_t at = run.out.find(position); at != std::string::npos;
         at = run.out.find(position, at + 1)) {
      ++draws;
    }
    EXPECT_GE(draws, 1u) << position.substr(1);
    EXPECT_LT(draws, 1000u) << position.substr(1);
    EXPECT_NE(run.out.rfind(position + "32767"), std::string::npos) << position.substr(1);
  }
}

// ---------------------------------------------------------------------------------------------
// The number of headers.

struct CountCase {
  std::string label;
  off_t size;
  bool refused;
};

class MessageBaseCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(MessageBaseCount, MoreThan32767WholeHeadersAreRefusedBeforeAnythingChanges) {
  TempDir dir;
  Fixture fx(dir);
  WriteInstallation(fx, Boards({{1, "One"}, {3, "Three"}}), {});
  ASSERT_EQ(fx.Run({"/O"}).exit_code, 0);
  ASSERT_EQ(::truncate(fx.QuickFile("MSGHDR.BBS").c_str(), GetParam().size), 0);
  const auto before = SnapshotTree(dir.path());

  const RunResult run = RunPlain(fx, {"/I"});

  EXPECT_EQ(run.exit_code, 0) << run.out;
  if (GetParam().refused) {
    EXPECT_TRUE(ScreenHasLine(
        run.out, "MSGHDR.BBS Holds 32768 Messages, More Than The 32767 BRDSHUFL Can Renumber"));
    EXPECT_FALSE(ScreenHasLine(run.out, "\u25ac Re-Buliding : MSGCFG.DAT"));
    EXPECT_EQ(SnapshotTree(dir.path()), before);
  } else {
    EXPECT_TRUE(ScreenHasLine(run.out, "\u25ac Total Messages : 32767"));
    EXPECT_TRUE(ScreenHasLine(run.out, kReady));
    EXPECT_EQ(ReadBaseFile(fx, "MSGIDX.BBS").size(), 32767u * 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, MessageBaseCount,
                         ::testing::Values(CountCase{"Refused", 32768 * 187, true},
                                           CountCase{"LargestTaken", 32767 * 187 + 186, false}),
                         CaseLabel<CountCase>);

// ---------------------------------------------------------------------------------------------
// Failures: before anything changes, or leaving every index file whole.

class MessageBasePreflight : public ::testing::TestWithParam<std::string> {};

TEST_P(MessageBasePreflight, IndexFileThatCannotBeReplacedStopsTheImport) {
  TempDir dir;
  Fixture fx(dir);
  WriteInstallation(fx, Boards({{2, "Two"}}), {SampleHeader(1, 2, 0, "Al")});
  ASSERT_EQ(fx.Run({"/O"}).exit_code, 0);
  const auto before = SnapshotTree(dir.path());
  const std::string index = fx.QuickFile(GetParam());

  const RunResult run =
      RunPlain(fx, {"/I"}, WithEnv({{"BRDSHUFL_FAULT", "1:EACCES:probe " + index}}));

  EXPECT_EQ(run.exit_code, 5) << run.out;
  EXPECT_TRUE(ScreenHasLine(run.out, RuntimeErrorText(5, "create " + index)));
  EXPECT_EQ(SnapshotTree(dir.path()), before);
  EXPECT_EQ(LeftoverTemporaryFiles(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Files, MessageBasePreflight,
                         ::testing::Values("MSGIDX.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS"),
                         [](const auto& param_info) {
                           return param_info.param.substr(0, param_info.param.find('.'));
                         });

TEST(MessageBase, ReadOnlyIndexFileStopsTheImportBeforeAnythingChanges) {
  BRDSHUFL_SKIP_FOR_WINDOWS("an unprivileged Linux user (setpriv)");
  if (::geteuid() != 0 || !Exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs root and setpriv";
  TempDir dir;
  Fixture fx(dir);
  WriteInstallation(fx, Boards({{2, "Two"}}), {SampleHeader(1, 2, 0, "Al")});
  WriteFile(fx.QuickFile("MSGTOIDX.BBS"), "old");
  ASSERT_EQ(fx.Run({"/O"}).exit_code, 0);
  for (const std::string& d : {fx.quick(), fx.work()}) {
    ::chmod(d.c_str(), 0777);
    for (const auto& name : ListDir(d)) ::chmod((d + "/" + name).c_str(), 0666);
  }
  ::chmod(fx.QuickFile("MSGTOIDX.BBS").c_str(), 0444);
  const auto before = SnapshotTree(dir.path());

  const RunResult run = RunUnprivileged(fx, {"/I"});

  EXPECT_EQ(run.exit_code, 5) << run.out;
  EXPECT_TRUE(
      ScreenHasLine(run.out, RuntimeErrorText(5, "create " + fx.QuickFile("MSGTOIDX.BBS"))));
  EXPECT_EQ(SnapshotTree(dir.path()), before);
}

// Outside the preview the plan reads the headers only up to the first that changes, so a header
// further on that does not read stops the run in the header pass: everything is put back.
TEST(MessageBase, HeaderThatDoesNotReadInTheHeaderPassPutsEverythingBack) {
  TempDir dir;
  Fixture fx(dir);
  std::vector<MsgHeaderRecord> headers;
  for (int16_t i = 1; i <= 400; ++i) headers.push_back(SampleHeader(i, 2, 0, "Al"));
  WriteInstallation(fx, Boards({{2, "Two"}}), headers);
  ASSERT_EQ(fx.Run({"/O"}).exit_code, 0);
  const auto before = SnapshotTree(dir.path());
  const std::string header_file = fx.QuickFile("MSGHDR.BBS");

  // The first read is the plan's, of the first 350 headers, all of which move to board 1.
  const RunResult run =
      RunPlain(fx, {"/I"}, WithEnv({{"BRDSHUFL_FAULT", "2:EIO:read " + header_file}}));

  EXPECT_EQ(run.exit_code, 162) << run.out;
  EXPECT_TRUE(ScreenHasLine(run.out, RuntimeErrorText(162, "read " + header_file))) << run.out;
  EXPECT_TRUE(ScreenHasLine(run.out, "The Installation Is As It Was Before The Import"));
  EXPECT_TRUE(ScreenHasLine(run.out, "\u25ac ReIndexing     : MSGHDR.BBS   * DO NOT DISTURB *"));
  EXPECT_EQ(SnapshotTree(dir.path()), before);
}

// The index pass fails writing MSGTOIDX.BBS: the renumbered headers are put back with the rest,
// and each index file is still the one that was there.
TEST(MessageBase, FailureWhileIndexingLeavesTheOldIndexesWhole) {
  TempDir dir;
  Fixture fx(dir);
  WriteInstallation(fx, Boards({{2, "Two"}}),
                    {SampleHeader(1, 2, 0, "Al"), SampleHeader(2, 2, 0, "Bo")});
  for (const char* name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS"}) {
    WriteFile(fx.QuickFile(name), "old " + std::string(name));
  }
  const std::string to_index = fx.QuickFile("MSGTOIDX.BBS");
  const std::string headers = ReadFile(fx.QuickFile("MSGHDR.BBS"));

  const RunResult run =
      RunPlain(fx, {"/C"}, WithEnv({{"BRDSHUFL_FAULT", "1:ENOSPC:write " + to_index}}));

  EXPECT_EQ(run.exit_code, 101) << run.out;
  EXPECT_TRUE(ScreenHasLine(run.out, RuntimeErrorText(101, "write " + to_index))) << run.out;
  EXPECT_TRUE(ScreenHasLine(run.out, "The Installation Is As It Was Before The Import"));
  EXPECT_EQ(ReadFile(fx.QuickFile("MSGHDR.BBS")), headers);
  for (const char* name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS"}) {
    EXPECT_EQ(ReadFile(fx.QuickFile(name)), "old " + std::string(name));
  }
  EXPECT_EQ(LeftoverTemporaryFiles(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace brdshufl::e2e
