// The area export (/O, and the first half of /C) run end to end: the four work files byte for
// byte, the screen, and the refusals and failures that leave no usable export behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/area_order.h"
#include "support/e2e.h"

namespace brdshufl::e2e {
namespace {

// Put in place of MSGCFG.TMP, MSGCFG.IDX, BRDSHUFL.NUM and MSGCFG.OLD before a run. An export that
// wrote over the start of such a file without cutting off the rest would leave x characters at its
// end, and the comparison of whole contents would fail.
const std::string kStale(40000, 'x');  // longer than any export, to show truncation

const std::vector<std::string> kExportHint = {
    "Edit MSGCFG.IDX With Your Favorite Text Editor",
    "And Then Re-Run with the /I switch to re create MSGCFG.DAT",
    "*WARNING*  Please DO NOT Change OR Delete The Area Names  *WARNING*",
    "BRDSHUFL /P Shows What The Import Will Change, Before BRDSHUFL /I Does It",
};

// The whole screen of a successful /O, compared line by line, so blank rows and order count. Nine
// lines come before `status`, which puts it on row 10. Status texts replace each other there, so
// just the last one is expected; an empty `status` stands for a row that stays blank.
std::vector<std::string> ExportScreen(const std::string& status) {
  std::vector<std::string> lines = {"",
                                    "BRDSHUFL V 2.00",
                                    "",
                                    "",
                                    "",
                                    "\u25ac Reading :  MSGCFG.DAT",
                                    "\u25ac Creating:  MSGCFG.TMP",
                                    "\u25ac Creating:  MSGCFG.IDX",
                                    "",
                                    status};
  lines.insert(lines.end(), kExportHint.begin(), kExportHint.end());
  return lines;
}

// Both ends are included: BoardList(6, 199) gives the 194 lines "6" to "199".
std::vector<std::string> BoardList(int first, int last) {
  std::vector<std::string> lines;
  for (int board = first; board <= last; ++board) lines.push_back(std::to_string(board));
  return lines;
}

std::vector<std::string> Concat(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// One configuration and what its export must give. `list` has the names in board order, each cut
// to 66 characters; `numbers` has the count of boards in use, then each empty board. That count
// plus the lines after it equals `slots`: in NamesKeptAsStored 5 names and 195 empty boards make
// 200.
struct ExportCase {
  std::string label;
  std::vector<std::string> names;  // board i + 1
  size_t slots = kBoardSlots;
  std::vector<std::string> list;     // MSGCFG.IDX
  std::vector<std::string> numbers;  // BRDSHUFL.NUM
  std::string status;                // row 10 as it stood last

  friend void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.label; }
};

// Four characters more than the 66 that a list line keeps, so the exported line is "Long " and 61
// times n.
const std::string kLongName = "Long " + std::string(65, 'n');  // 70 characters

std::vector<ExportCase> ExportCases() {
  // Boards 1, 3, 4, 5 and 200 are in use, which leaves 195 empty: board 2, then 6 to 199. That
  // gives the expected numbers, 5 followed by 2 and BoardList(6, 199).
  std::vector<std::string> blanks(kBoardSlots);
  // Blanks at the start, at the end and inside a name must reach the list unchanged: the import
  // looks for the exact name, so a trimmed one would not be found.
  blanks[0] = " Leading";
  blanks[2] = "Trailing  ";
  blanks[3] = "In  Between";
  blanks[4] = kLongName;
  blanks[199] = "Last Area";

  // Boards 5 and 17 are empty. Cut to 150 records, 148 names are left, which gives the numbers
  // 148, 5, 17.
  std::vector<std::string> short_file = NumberedNames({5, 17});
  short_file.resize(150);
  std::vector<std::string> short_list = short_file;
  std::erase(short_list, std::string());

  return {
      {"NamesKeptAsStored",
       blanks,
       kBoardSlots,
       {" Leading", "Trailing  ", "In  Between", kLongName.substr(0, 66), "Last Area"},
       Concat({"5", "2"}, BoardList(6, 199)),
       "Writing Out: Last Area"},
      {"AllSlotsInUse",
       NumberedNames(),
       kBoardSlots,
       NumberedNames(),
       {"200"},
       "Writing Out: Area 200"},
      {"NoSlotInUse",
       std::vector<std::string>(kBoardSlots),
       kBoardSlots,
       {},
       Concat({"0"}, BoardList(1, 200)),
       "Deleting Empty Area!"},
      {"FewerThan200Records",
       short_file,
       150,
       short_list,
       {"148", "5", "17"},
       "Writing Out: Area 150"},
      // The longer name before leaves no tail behind the shorter one in the log.
      {"ShorterNameAfterALongerOne",
       {kLongName, "Short"},
       2,
       {kLongName.substr(0, 66), "Short"},
       {"2"},
       "Writing Out: Short"},
  };
}

class ExportFiles : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportFiles, WritesTheFourFilesAndLeavesMsgcfgDatAlone) {
  const ExportCase& c = GetParam();
  TempDir dir;
  Fixture f(dir);
  f.WriteConfig();
  f.WriteAreas(c.names, c.slots);
  // The files of an earlier export are replaced whole; its MSGCFG.IDX, which is not the list of
  // its MSGCFG.TMP, is kept as an edit.
  for (const char* name : {"MSGCFG.TMP", "MSGCFG.IDX", "BRDSHUFL.NUM"}) {
    WriteFile(f.WorkFile(name), kStale);
  }
  WriteFile(f.QuickFile("MSGCFG.OLD"), kStale);
  const std::string config = ReadFile(f.QuickFile("MSGCFG.DAT"));

  const RunResult run = f.Run({"/O"});

  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(Lines(run.out),
            Concat(ExportScreen(c.status), {"Your Edited MSGCFG.IDX Is Kept As MSGCFG.BAK"}));
  EXPECT_EQ(ReadFile(f.QuickFile("MSGCFG.DAT")), config);
  EXPECT_EQ(ReadFile(f.WorkFile("MSGCFG.BAK")), kStale);
  EXPECT_EQ(ReadFile(f.WorkFile("MSGCFG.TMP")), config);
  EXPECT_EQ(ReadFile(f.QuickFile("MSGCFG.OLD")), config);
  EXPECT_EQ(ReadFile(f.WorkFile("MSGCFG.IDX")), DosText(c.list));
  EXPECT_EQ(ReadFile(f.WorkFile("BRDSHUFL.NUM")), DosText(c.numbers));
  EXPECT_EQ(ListDir(f.work()),
            (std::vector<std::string>{"BRDSHUFL.NUM", "MSGCFG.BAK", "MSGCFG.IDX", "MSGCFG.TMP"}));
  EXPECT_EQ(LeftoverTemporaryFiles(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Export, ExportFiles, ::testing::ValuesIn(ExportCases()),
                         CaseLabel<ExportCase>);

// Names are compared as they are, letter case included: a file the export creates has its name
// in upper case, as DOS stores it; a file that is there already keeps the name it has.
TEST(Export, CreatesNamesInUpperCaseAndKeepsTheNamesOfExistingFiles) {
  TempDir dir;
  Fixture f(dir);
  f.WriteConfig();
  f.WriteAreas({"One", "", "Three"});
  using Names = std::vector<std::string>;

  ASSERT_EQ(f.Run({"/O"}).exit_code, 0);
  EXPECT_EQ(ListDir(f.work()), (Names{"BRDSHUFL.NUM", "MSGCFG.IDX", "MSGCFG.TMP"}));
  EXPECT_EQ(ListDir(f.quick()), (Names{"MSGCFG.DAT", "MSGCFG.OLD", "QUICKCFG.DAT"}));

  for (const auto& [from, to] : {std::pair<std::string, std::string>{"MSGCFG.IDX", "msgcfg.idx"},
                                 {"MSGCFG.TMP", "Msgcfg.Tmp"},
                                 {"BRDSHUFL.NUM", "brdshufl.num"}}) {
    std::filesystem::rename(f.WorkFile(from), f.WorkFile(to));
  }
  std::filesystem::rename(f.QuickFile("MSGCFG.OLD"), f.QuickFile("msgcfg.old"));
  ASSERT_EQ(f.Run({"/O"}).exit_code, 0);
  // The expected names stand in byte order, where capital letters come before small ones:
  // Msgcfg.Tmp before brdshufl.num. No second entry in upper case may appear beside a renamed one.
  EXPECT_EQ(ListDir(f.work()), (Names{"Msgcfg.Tmp", "brdshufl.num", "msgcfg.idx"}));
  EXPECT_EQ(ListDir(f.quick()), (Names{"MSGCFG.DAT", "QUICKCFG.DAT", "msgcfg.old"}));
  EXPECT_EQ(ReadFile(f.QuickFile("msgcfg.old")), ReadFile(f.QuickFile("MSGCFG.DAT")));
}

// Two entries of one name in the work directory (the list copied to MSGCFG.IDX beside the
// export's own, say) stop the export before it writes anything.
TEST(Export, TwoWorkFilesOfOneNameStopItBeforeAnythingIsWritten) {
  TempDir dir;
  Fixture f(dir);
  f.WriteConfig();
  f.WriteAreas({"One", "", "Three"});
  WriteFile(f.WorkFile("MSGCFG.IDX"), "One\r\n");
  WriteFile(f.WorkFile("msgcfg.idx"), "Three\r\n");
  const auto before = SnapshotTree(dir.path());

  const RunResult run = f.Run({"/O"});

  EXPECT_EQ(run.exit_code, 5);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[lines.size() - 2], "More than one file in " + f.work() +
                                         " matches \"MSGCFG.IDX\" ignoring letter case: "
                                         "MSGCFG.IDX msgcfg.idx");
  EXPECT_EQ(lines.back(), "Runtime error 005 at create " + f.WorkFile("MSGCFG.IDX") +
                              ": more than one file matches ignoring letter case.");
  EXPECT_EQ(SnapshotTree(dir.path()), before);
}

TEST(Export, FileOfNoRecordsGivesEmptyCopiesAndNoStatusLine) {
  TempDir dir;
  Fixture f(dir);
  f.WriteConfig();
  // No records at all differs from 200 empty ones: NoSlotInUse gets a 0 followed by the boards 1
  // to 200, while this file has no boards to number and gets the 0 alone.
  WriteFile(f.QuickFile("MSGCFG.DAT"), "");

  const RunResult run = f.Run({"/O"});

  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(ReadFile(f.WorkFile("MSGCFG.TMP")), "");
  EXPECT_EQ(ReadFile(f.QuickFile("MSGCFG.OLD")), "");
  EXPECT_EQ(ReadFile(f.WorkFile("MSGCFG.IDX")), "");
  EXPECT_EQ(ReadFile(f.WorkFile("BRDSHUFL.NUM")), "0\r\n");
  EXPECT_EQ(ReadFile(f.QuickFile("MSGCFG.DAT")), "");
  EXPECT_EQ(Lines(run.out), ExportScreen(""));  // row 10 stays blank
}

// /C goes from the export straight to the import, so there is no moment for editing the list and
// the hint must not appear. The list and the empty board 2 on the screen show that the export ran,
// the ready message that the import did.
TEST(Export, CompressShowsNoEditingHint) {
  TempDir dir;
  Fixture f(dir);
  f.WriteBasic({"One", "", "Three"});
  f.WriteAreasBbs("; areas\r\n");

  const RunResult run = f.Run({"/C"});

  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(ScreenHasLine(run.out, "\u25ac Creating:  MSGCFG.IDX"));
  EXPECT_TRUE(ScreenHasLine(run.out, "Deleting Empty Area!"));
  for (const auto& hint : kExportHint) EXPECT_FALSE(ScreenHasLine(run.out, hint));
  EXPECT_EQ(run.out.find("*WARNING*"), std::string::npos) << run.out;
  EXPECT_TRUE(ScreenHasLine(run.out, "QuickBBS Message Base Is Ready For Use!"));
}

TEST(Export, MissingMsgcfgDatStopsWithCode100AndCreatesNothing) {
  TempDir dir;
  Fixture f(dir);
  f.WriteConfig();
  const TreeCopy before = CopyTree(dir.path());

  const RunResult run = f.Run({"/O"});

  EXPECT_EQ(run.exit_code, 100) << run.out;
  EXPECT_TRUE(ScreenHasLine(run.out, "Error Opening MSGCFG.DAT"));
  EXPECT_TRUE(ScreenHasLine(run.out, "Please Correct Errors And Rerun"));
  EXPECT_EQ(DifferingFiles(before, CopyTree(dir.path())), std::vector<std::string>{});
  EXPECT_EQ(ListDir(f.work()), std::vector<std::string>{});
  EXPECT_EQ(ListDir(f.quick()), std::vector<std::string>{"QUICKCFG.DAT"});
}

struct CreationCase {
  std::string label;
  std::string fault_filter;  // the file whose creation fails
  bool in_quick_dir;         // the file goes to the QuickBBS directory, not the current one

  friend void PrintTo(const CreationCase& c, std::ostream* os) { *os << c.label; }
};

class ExportCreationFailure : public ::testing::TestWithParam<CreationCase> {};

// A work file that cannot be created stops the export; an earlier MSGCFG.OLD, the copy of the
// configuration before the last import, is never lost, and no work file is left cut short.
TEST_P(ExportCreationFailure, ReportsDosErrorAndKeepsEarlierCopy) {
  const CreationCase& c = GetParam();
  TempDir dir;
  Fixture f(dir);
  f.WriteConfig();
  f.WriteAreas({"One", "", "Three"});
  const std::string config = ReadFile(f.QuickFile("MSGCFG.DAT"));
  const std::string earlier_copy = AreaFileBytes({"Before"});
  WriteFile(f.QuickFile("MSGCFG.OLD"), earlier_copy);

  const std::string file = (c.in_quick_dir ? f.quick() : f.work()) + c.fault_filter;
  const RunResult run = f.Run({"/O"}, WithEnv({{"BRDSHUFL_FAULT", "1:EACCES:create " + file}}));

  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("\nDOS Error In Creating File!\n" + file +
                         " Cannot Be Created: permission denied\n"
                         "Please Correct Errors And Rerun\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(ReadFile(f.QuickFile("MSGCFG.DAT")), config);
  EXPECT_EQ(ReadFile(f.QuickFile("MSGCFG.OLD")), earlier_copy);
  EXPECT_FALSE(Exists(f.WorkFile("BRDSHUFL.NUM")));
  EXPECT_FALSE(Exists(f.WorkFile("MSGCFG.IDX")));
  EXPECT_FALSE(Exists(f.WorkFile("MSGCFG.TMP")));
  EXPECT_EQ(LeftoverTemporaryFiles(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Export, ExportCreationFailure,
                         ::testing::Values(CreationCase{"Snapshot", "/MSGCFG.TMP", false},
                                           CreationCase{"OldCopy", "/MSGCFG.OLD", true},
                                           CreationCase{"List", "/MSGCFG.IDX", false}),
                         CaseLabel<CreationCase>);

struct RefusalCase {
  std::string label;
  std::string config;  // the MSGCFG.DAT refused
  std::string report;  // the screen line naming the problem

  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }
};

std::vector<RefusalCase> RefusalCases() {
  std::vector<std::string> shared = NumberedNames({7});
  shared[1] = "Echo";
  shared[4] = "Echo";
  std::vector<std::string> line_feed = NumberedNames();
  // Would take two lines in MSGCFG.IDX, neither of them the name of an area.
  line_feed[3] = "Two\nLines";
  std::vector<std::string> ctrl_z = NumberedNames();
  // Ctrl-Z ends a text file under DOS, so the rest of the list would be lost behind it. The hex
  // escape stops at the S, which is no hex digit.
  ctrl_z[8] = "Cut\x1aShort";
  // The case of 201 records has 200 proper names, so the count alone is the reason for the
  // refusal.
  return {
      {"MoreThan200Records", AreaFileBytes(NumberedNames(), 201),
       "MSGCFG.DAT Holds 201 Records, More Than The 200 Areas BRDSHUFL Can Rearrange"},
      {"TwoAreasOneName", AreaFileBytes(shared), "Area: \"Echo\" Is The Name Of Boards 2 And 5"},
      {"NameWithLineFeed", AreaFileBytes(line_feed),
       "Board 4 Has A Name With A Line Feed Or Ctrl-Z In It"},
      {"NameWithCtrlZ", AreaFileBytes(ctrl_z),
       "Board 9 Has A Name With A Line Feed Or Ctrl-Z In It"},
  };
}

class ExportRefusal : public ::testing::TestWithParam<RefusalCase> {};

// A configuration the import could not rebuild faithfully is refused before any file is
// written, and the BRDSHUFL.NUM of an earlier export goes, so that no import can follow.
TEST_P(ExportRefusal, WritesNothingAndRemovesEarlierNumbersFile) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  Fixture f(dir);
  f.WriteConfig();
  f.WriteAreas({"Earlier", "", "Export"});
  ASSERT_EQ(f.Run({"/O"}).exit_code, 0);
  WriteFile(f.QuickFile("MSGCFG.DAT"), c.config);
  // Taken after the refused configuration is in place: the expected state is this tree without
  // BRDSHUFL.NUM, with the other files of the earlier export untouched.
  TreeCopy expected = CopyTree(dir.path());
  std::erase_if(expected, [](const auto& file) { return file.first == "WORK/BRDSHUFL.NUM"; });

  // Both modes run on the same tree. /C finds BRDSHUFL.NUM already gone and must leave the same
  // state.
  for (const char* mode : {"/O", "/C"}) {
    SCOPED_TRACE(mode);
    const RunResult run = f.Run({mode});

    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(ScreenHasLine(run.out, c.report));
    EXPECT_TRUE(ScreenHasLine(run.out, "Please Correct Errors And Rerun"));
    EXPECT_FALSE(ScreenHasLine(run.out, "\u25ac Creating:  MSGCFG.TMP"));
    EXPECT_EQ(DifferingFiles(expected, CopyTree(dir.path())), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Export, ExportRefusal, ::testing::ValuesIn(RefusalCases()),
                         CaseLabel<RefusalCase>);

// Names are the same only when all their bytes are: letter case counts, and so do the
// characters past the 66 that MSGCFG.IDX can hold.
TEST(Export, NamesThatDifferOnlyInCaseOrPastTheCutAreNotShared) {
  TempDir dir;
  Fixture f(dir);
  f.WriteConfig();
  const std::string long_a = std::string(66, 'L') + "aaaa";
  const std::string long_b = std::string(66, 'L') + "bbbb";
  f.WriteAreas({"Echo", "ECHO", long_a, long_b});

  const RunResult run = f.Run({"/O"});

  EXPECT_EQ(run.exit_code, 0) << run.out;
  // Two different names give the same line in the list; the check for shared names looks at the
  // full names and lets this pass.
  EXPECT_EQ(ReadFile(f.WorkFile("MSGCFG.IDX")),
            DosText({"Echo", "ECHO", std::string(66, 'L'), std::string(66, 'L')}));
  EXPECT_EQ(DosLines(ReadFile(f.WorkFile("BRDSHUFL.NUM"))).front(), "4");
}

}  // namespace
}  // namespace brdshufl::e2e
