// The area import (/I, and the second half of /C) run end to end: MSGCFG.DAT rebuilt in the
// order of MSGCFG.IDX, the opening checks, the paths that refuse a wrongly edited list, and
// that a failure at any point before the new MSGCFG.DAT takes its place loses nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/area_order.h"
#include "support/e2e.h"

namespace brdshufl::e2e {
namespace {

const std::string kReady = "QuickBBS Message Base Is Ready For Use!";
// The closing lines of every completed import: the map, and the way back.
const std::vector<std::string> kCompletedEnd = {
    kReady, "BRDSHUFL.MAP Gives The New Number Of Every Board, For The BBS's Other Programs",
    "Run BRDSHUFL /U To Take This Import Back"};
const std::string kMissingWorkFile = "Missing Important File Created By Required First Run";
const std::string kRunExportFirst = "Please Run BRDSHUFL /O Prior To Running BRDSHUFL /I";

using Names = std::vector<std::string>;
using ListEdit = std::function<void(std::vector<std::string>&)>;

// Areas in use on every board but 2, 9, 199 and 200.
Names MixedNames() { return NumberedNames({2, 9, 199, 200}); }

// An installation as the export leaves it for the import.
struct Installation {
  // Declared before `f`, which is built from it: members are initialised in the order of
  // declaration, so swapping the two would hand Fixture a directory that does not exist yet.
  TempDir dir;
  Fixture f{dir};
  // Set by Export(); empty in an installation set up by hand.
  std::string config;  // MSGCFG.DAT as exported

  // Writes the installation with `names` in `slots` records and a one-line AREAS.BBS, and
  // exports it.
  RunResult Export(const Names& names, size_t slots = kBoardSlots) {
    f.WriteConfig();
    // No messages are needed, but the import stops without MSGHDR.BBS, as the MsghdrBbsMissing
    // case shows.
    f.WriteHeaders({});
    WriteFile(f.QuickFile("COMBINED.BBS"), "");
    f.WriteAreas(names, slots);
    f.WriteAreasBbs("; echomail areas\r\n");
    config = ReadFile(f.QuickFile("MSGCFG.DAT"));
    return f.Run({"/O"});
  }

  std::string Dat() const { return f.QuickFile("MSGCFG.DAT"); }
  std::string Old() const { return f.QuickFile("MSGCFG.OLD"); }
  // The snapshot, the list and the numbers lie in the directory the program runs in and are gone
  // after a successful import; MSGCFG.OLD stays in the QuickBBS directory.
  std::string Snapshot() const { return f.WorkFile("MSGCFG.TMP"); }
  std::string List() const { return f.WorkFile("MSGCFG.IDX"); }
  std::string Numbers() const { return f.WorkFile("BRDSHUFL.NUM"); }

  std::vector<std::string> ListLines() const { return DosLines(ReadFile(List())); }
  // Reads the list, lets `edit` change its lines and writes it back with CR LF after each of them.
  // A list with other line ends or an unfinished last line has to be built by hand, as ImportOrder
  // does.
  void EditList(const ListEdit& edit) const {
    std::vector<std::string> lines = ListLines();
    edit(lines);
    WriteFile(List(), DosText(lines));
  }
  // Element 0 is the count of areas, the empty boards follow from element 1, and element n is line
  // n + 1 in the program's reports.
  void EditNumbers(const ListEdit& edit) const {
    std::vector<std::string> lines = DosLines(ReadFile(Numbers()));
    edit(lines);
    WriteFile(Numbers(), DosText(lines));
  }
};

// The 0-based board index of the name each line of `lines` lists (its first 66 characters)
// in `names` (all distinct).
std::vector<size_t> BoardsOf(const Names& names, const std::vector<std::string>& lines) {
  std::vector<size_t> boards;
  for (const auto& line : lines) {
    // The line is cut to 66 characters but the names are not, so a longer name is never found. A
    // line without a match gets names.size(), which is no board; ImportOrder passes lists in which
    // each line has a match.
    const auto found = std::find(names.begin(), names.end(), line.substr(0, kAreaNameCapacity));
    boards.push_back(static_cast<size_t>(found - names.begin()));
  }
  return boards;
}

// The last `count` lines of the screen `out`, trailing empty lines left out.
std::vector<std::string> LastScreenLines(const std::string& out, size_t count) {
  std::vector<std::string> lines = Lines(out);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<long>(count));
  return lines;
}

// The screen `out` ends as an import that completes, marking no message deleted.
::testing::AssertionResult EndsCompleted(const std::string& out) {
  if (LastScreenLines(out, kCompletedEnd.size()) == kCompletedEnd) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "screen:\n" << out;
}

// ---------------------------------------------------------------------------------------
// Success

struct OrderCase {
  std::string label;
  Names names;
  ListEdit edit;
  std::string line_end;
  bool final_line_end;  // the last line has its line end
  std::string tail;     // after the last line, such as an editor's Ctrl-Z

  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.label; }
};

// A function that does nothing, and not an empty ListEdit, because calling an empty std::function
// throws.
void Unedited(std::vector<std::string>&) {}

std::vector<OrderCase> OrderCases() {
  // Just boards 3 and 200 are in use, so a loop that ended at 199 would lose the second name.
  Names slot_200(kBoardSlots);
  slot_200[2] = "Three";
  slot_200[199] = "Last Board";
  // The last line becomes the first and the others move down by one. Needs at least one line; with
  // MixedNames() there are 196.
  const auto move_last_to_top = [](std::vector<std::string>& l) {
    std::rotate(l.begin(), l.end() - 1, l.end());
  };
  const auto swap_two = [](std::vector<std::string>& l) { std::swap(l[0], l[1]); };
  const auto reverse = [](std::vector<std::string>& l) { std::reverse(l.begin(), l.end()); };
  // Exactly as long as a name in the list can be, so it is exported whole. It belongs to board 4
  // but is on the third line, l[2], because board 2 is empty and has no line.
  Names name_of_66 = MixedNames();
  name_of_66[3] = std::string(66, 'M');
  return {
      {"Unedited", MixedNames(), Unedited, "\r\n", true, ""},
      {"OneMovedToTop", MixedNames(), move_last_to_top, "\r\n", true, ""},
      {"TwoSwappedAllSlotsInUse", NumberedNames(), swap_two, "\r\n", true, ""},
      {"ReversedWithLfLineEnds", MixedNames(), reverse, "\n", true, ""},
      {"NoLineEndAfterLastLine", MixedNames(), swap_two, "\r\n", false, ""},
      {"CtrlZAfterLastLine", MixedNames(), move_last_to_top, "\r\n", true, "\x1a"},
      {"LineLongerThan66ListsItsFirst66", name_of_66,
       [](auto& l) {
         // The line has 73 characters now. The import takes the first 66, which are still the full
         // name, and the swap shows that the line was found and not just left in its place.
         l[2] += "  extra";
         std::swap(l[0], l[2]);
       },
       "\r\n", true, ""},
      {"Slot200InUse", slot_200, Unedited, "\r\n", true, ""},
      {"NoAreaInUse", Names(kBoardSlots), Unedited, "\r\n", true, ""},
  };
}

class ImportOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ImportOrder, RebuildsMsgcfgDatInListOrderAndRemovesWorkFiles) {
  const OrderCase& c = GetParam();
  Installation inst;
  ASSERT_EQ(inst.Export(c.names).exit_code, 0);
  std::vector<std::string> lines = inst.ListLines();
  c.edit(lines);
  std::string list;
  for (size_t i = 0; i < lines.size(); ++i) {
    list += lines[i];
    if (i + 1 < lines.size() || c.final_line_end) list += c.line_end;
  }
  WriteFile(inst.List(), list + c.tail);
  ::chmod(inst.Dat().c_str(), 0640);

  const RunResult run = inst.f.Run({"/I"});

  EXPECT_EQ(run.exit_code, 0) << run.out;
  const std::string rebuilt = ReadFile(inst.Dat());
  EXPECT_EQ(rebuilt, RebuiltAreaFile(inst.config, BoardsOf(c.names, lines)));
  EXPECT_EQ(NamedRecords(rebuilt).size(), lines.size());  // no name doubled by a blank record
  if (!RunsWindowsProgram()) {                            // a Linux mode
    EXPECT_EQ(IdentityOf(inst.Dat()).mode, 0640u);
  }
  EXPECT_EQ(ReadFile(inst.Old()), inst.config);
  EXPECT_FALSE(Exists(inst.Snapshot()));
  EXPECT_FALSE(Exists(inst.List()));
  EXPECT_FALSE(Exists(inst.Numbers()));
  for (const char* step : {"\u25ac Re-Buliding : MSGCFG.DAT", "\u25ac Reading     : MSGCFG.IDX",
                           "\u25ac Searching   : MSGCFG.TMP", "\u25ac Re-Indexing : AREAS.BBS",
                           "Writing Out Blank Records Until 200 Records."}) {
    EXPECT_TRUE(ScreenHasLine(run.out, step));
  }
  EXPECT_TRUE(EndsCompleted(run.out));
  EXPECT_EQ(LeftoverTemporaryFiles(inst.dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Import, ImportOrder, ::testing::ValuesIn(OrderCases()),
                         CaseLabel<OrderCase>);

TEST(Import, CompressReachesTheSameFilesAsExportThenUneditedImport) {
  Installation two_runs;
  ASSERT_EQ(two_runs.Export(MixedNames()).exit_code, 0);
  ASSERT_EQ(two_runs.f.Run({"/I"}).exit_code, 0);
  Installation one_run;
  one_run.f.WriteConfig();
  one_run.f.WriteHeaders({});
  WriteFile(one_run.f.QuickFile("COMBINED.BBS"), "");
  one_run.f.WriteAreas(MixedNames());
  one_run.f.WriteAreasBbs("; echomail areas\r\n");

  const RunResult run = one_run.f.Run({"/C"});

  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(EndsCompleted(run.out));
  EXPECT_EQ(DifferingFiles(CopyTree(two_runs.dir.path()), CopyTree(one_run.dir.path())),
            std::vector<std::string>{});
  EXPECT_EQ(ReadFile(one_run.Dat()),
            RebuiltAreaFile(two_runs.config, NamedRecords(two_runs.config)));
}

// ---------------------------------------------------------------------------------------
// Opening checks: each stops the run before anything is changed.

struct OpeningCase {
  std::string label;
  std::function<void(const Installation&)> damage;
  // Zero does not mean success: all cases but the missing MSGHDR.BBS refuse the import and still
  // end with 0.
  int exit_code;
  std::vector<std::string> report;

  friend void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.label; }
};

void Remove(const std::string& path) { std::filesystem::remove(path); }

std::vector<OpeningCase> OpeningCases() {
  const std::string damaged = "BRDSHUFL.NUM Is Damaged: ";
  const std::string stale =
      "BRDSHUFL.NUM Does Not Belong To MSGCFG.TMP, It Is Left From Another Run";
  const std::string changed = "MSGCFG.DAT Has Been Changed Since BRDSHUFL /O Was Run";
  const auto change_opaque_byte = [](const Installation& inst) {
    std::string bytes = ReadFile(inst.Dat());
    // Turns one bit over in the sixth record. The file keeps its size and its number of records,
    // so only its content tells that it was changed.
    bytes[5 * AreaConfigRecord::kSize + 100] ^= 0x01;
    WriteFile(inst.Dat(), bytes);
  };
  // The export's BRDSHUFL.NUM here: 196, then the boards 2, 9, 199 and 200.
  return {
      {"MsghdrBbsMissing",
       [](const auto& i) { Remove(i.f.QuickFile("MSGHDR.BBS")); },
       100,
       {"Error Opening MSGHDR.BBS", "Please Correct Errors And Rerun"}},
      {"MsgcfgTmpMissing",
       [](const auto& i) { Remove(i.Snapshot()); },
       0,
       {kMissingWorkFile, kRunExportFirst}},
      {"MsgcfgIdxMissing",
       [](const auto& i) { Remove(i.List()); },
       0,
       {kMissingWorkFile, kRunExportFirst}},
      {"BrdshuflNumMissing",
       [](const auto& i) { Remove(i.Numbers()); },
       0,
       {kMissingWorkFile, kRunExportFirst}},
      {"MsgcfgDatMissing",
       [](const auto& i) { Remove(i.Dat()); },
       0,
       {"Missing MSGCFG.DAT, Please Copy to this Directory And Rerun!", kRunExportFirst}},
      {"NumbersLineWithoutNumber",
       [](const auto& i) { i.EditNumbers([](auto& l) { l[2] = "nine"; }); },
       0,
       {damaged + "Line 3 Holds No Number", kRunExportFirst}},
      {"NumbersBoardZero",
       [](const auto& i) { i.EditNumbers([](auto& l) { l[1] = "0"; }); },
       0,
       {damaged + "Line 2 Holds No Board Number From 1 To 200"}},
      {"NumbersBoard201",
       [](const auto& i) { i.EditNumbers([](auto& l) { l[4] = "201"; }); },
       0,
       {damaged + "Line 5 Holds No Board Number From 1 To 200"}},
      {"NumbersCountOver200",
       [](const auto& i) { i.EditNumbers([](auto& l) { l[0] = "201"; }); },
       0,
       {damaged + "Line 1 Counts More Than 200 Areas"}},
      {"NumbersOver200Boards",
       [](const auto& i) {
         i.EditNumbers([](auto& l) {
           l = {"0"};
           // Each value is a valid board number: 1 gives 2, 199 gives 200, 200 gives 1. With the
           // count that makes 202 lines, the last of them the 201st board number, and it is this
           // length that the report names.
           for (int board = 1; board <= 201; ++board) l.push_back(std::to_string(board % 200 + 1));
         });
       },
       0,
       {damaged + "Line 202 Is One Board Number More Than 200"}},
      {"NumbersEmpty",
       [](const auto& i) { WriteFile(i.Numbers(), ""); },
       0,
       {damaged + "It Is Empty"}},
      {"NumbersCountStale",
       [](const auto& i) { i.EditNumbers([](auto& l) { l[0] = "195"; }); },
       0,
       {stale, kRunExportFirst}},
      {"NumbersOfAnotherConfiguration",
       [](const auto& i) {
         // Well formed and with the right count of 196, but it lists board 3 as empty in place of
         // board 2. Area 3 is in use in MSGCFG.TMP, so the numbers cannot belong to it.
         WriteFile(i.Numbers(), DosText({"196", "3", "9", "199", "200"}));
       },
       0,
       {stale}},
      {"MsgcfgDatChangedSinceExport", change_opaque_byte, 0, {changed, kRunExportFirst}},
      {"DamagedNumbersComeBeforeChangedMsgcfgDat",
       [change_opaque_byte](const auto& i) {
         // Two faults at once: the report expected is that of BRDSHUFL.NUM, so this file has to be
         // checked before the change to MSGCFG.DAT is reported.
         change_opaque_byte(i);
         i.EditNumbers([](auto& l) { l[1] = "0"; });
       },
       0,
       {damaged + "Line 2 Holds No Board Number From 1 To 200"}},
  };
}

class ImportOpeningCheck : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(ImportOpeningCheck, StopsWithItsReportAndChangesNothing) {
  const OpeningCase& c = GetParam();
  Installation inst;
  ASSERT_EQ(inst.Export(MixedNames()).exit_code, 0);
  c.damage(inst);
  // Taken after the damage, so that the damage does not count as a change made by the run.
  const TreeCopy before = CopyTree(inst.dir.path());

  const RunResult run = inst.f.Run({"/I"});

  EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
  for (const auto& line : c.report) EXPECT_TRUE(ScreenHasLine(run.out, line));
  EXPECT_FALSE(ScreenHasLine(run.out, "\u25ac Re-Buliding : MSGCFG.DAT"));
  EXPECT_EQ(DifferingFiles(before, CopyTree(inst.dir.path())), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Import, ImportOpeningCheck, ::testing::ValuesIn(OpeningCases()),
                         CaseLabel<OpeningCase>);

struct MissingWorkFilesCase {
  std::string label;
  std::vector<std::string> removed;  // the work files removed after the export
  std::string named;                 // as the line names them

  friend void PrintTo(const MissingWorkFilesCase& c, std::ostream* os) { *os << c.label; }
};

class ImportMissingWorkFiles : public ::testing::TestWithParam<MissingWorkFilesCase> {};

// The refusal names each work file that is missing, in /I and alike in its preview.
TEST_P(ImportMissingWorkFiles, AreNamedInOneLine) {
  const MissingWorkFilesCase& c = GetParam();
  Installation inst;
  ASSERT_EQ(inst.Export(MixedNames()).exit_code, 0);
  for (const std::string& name : c.removed) Remove(inst.f.WorkFile(name));
  const TreeCopy before = CopyTree(inst.dir.path());

  for (const char* mode : {"/I", "/P"}) {
    const RunResult run = inst.f.Run({mode});

    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(ScreenHasLines(
        run.out,
        {kMissingWorkFile, "Missing From " + inst.f.work() + ": " + c.named, kRunExportFirst}))
        << mode;
    EXPECT_EQ(DifferingFiles(before, CopyTree(inst.dir.path())), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Import, ImportMissingWorkFiles,
    ::testing::Values(MissingWorkFilesCase{"Snapshot", {"MSGCFG.TMP"}, "MSGCFG.TMP"},
                      MissingWorkFilesCase{"ListAndNumbers",
                                           {"MSGCFG.IDX", "BRDSHUFL.NUM"},
                                           "MSGCFG.IDX, BRDSHUFL.NUM"},
                      MissingWorkFilesCase{"All",
                                           {"MSGCFG.TMP", "MSGCFG.IDX", "BRDSHUFL.NUM"},
                                           "MSGCFG.TMP, MSGCFG.IDX, BRDSHUFL.NUM"}),
    CaseLabel<MissingWorkFilesCase>);

TEST(Import, MsgcfgDatOfFewerThan200RecordsFailsReadingTheBlankRecord) {
  Installation inst;
  Names names = MixedNames();
  // The export accepts such a short file. Boards 2 and 9 are empty within the 150 records, yet the
  // import still reads past the end for its blank record, so an empty slot near the start does not
  // help.
  names.resize(150);
  ASSERT_EQ(inst.Export(names, 150).exit_code, 0);
  const TreeCopy before = CopyTree(inst.dir.path());

  const RunResult run = inst.f.Run({"/I"});

  EXPECT_EQ(run.exit_code, 100) << run.out;
  EXPECT_TRUE(ScreenHasLine(run.out, "Runtime error 100 at read " + inst.f.QuickFile("MSGCFG.DAT") +
                                         ": read past the end of the file."));
  EXPECT_FALSE(ScreenHasLine(run.out, "Writing Out Blank Records Until 200 Records."));
  EXPECT_EQ(DifferingFiles(before, CopyTree(inst.dir.path())), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------
// A list edited wrongly: nothing is changed and no work file goes, so that the corrected list
// imports.

const std::vector<std::string> kWrongListEnd = {
    "Each Area Must Be Listed Exactly Once; MSGCFG.DAT Has Not Been Changed", "",
    "Correct MSGCFG.IDX And Rerun BRDSHUFL /I"};

const std::string kProbableCause = "Probable Cause Is Area Name Change While Editing MSGCFG.IDX";

// The line on `quoted` (as the screen shows it) on line `line` of the list, with the line that
// tells of a list saved in UTF-8 when `saved_as` is not empty.
std::vector<std::string> NotFoundLines(const std::string& quoted, int line,
                                       const std::string& saved_as = {}) {
  std::vector<std::string> lines = {"Area: \"" + quoted + "\" Not Found In MSGCFG.DAT, Line " +
                                    std::to_string(line) + " Of MSGCFG.IDX"};
  if (!saved_as.empty()) {
    lines.push_back("The Line Is Area \"" + saved_as +
                    "\" Saved In UTF-8: Save MSGCFG.IDX In Code Page 437, As BRDSHUFL Wrote It");
  }
  return lines;
}

// The lines naming the areas `names` of the boards `boards` as left out, under their heading.
std::vector<std::string> LeftOutLines(const std::vector<std::string>& names,
                                      const std::vector<int>& boards) {
  std::vector<std::string> lines = {"There Is An Area missing From MSGCFG.IDX"};
  for (size_t i = 0; i < boards.size(); ++i) {
    lines.push_back("Area: \"" + names[i] + "\" Of Board " + std::to_string(boards[i]) +
                    " Is Not Listed");
  }
  return lines;
}

// The same for areas of MixedNames() or NumberedNames(), named "Area N" on board N.
std::vector<std::string> LeftOutLines(const std::vector<int>& boards) {
  std::vector<std::string> names;
  for (const int board : boards) names.push_back("Area " + std::to_string(board));
  return LeftOutLines(names, boards);
}

// `parts` one after the other.
std::vector<std::string> Joined(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> lines;
  for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

struct WrongListCase {
  std::string label;
  Names names;
  ListEdit edit;
  std::vector<std::string> report;  // the lines before the end every wrong list shares
  // The list as exported imports: false where the export has written a name that no list can
  // name (one of more than 66 characters).
  bool exported_list_imports = true;

  friend void PrintTo(const WrongListCase& c, std::ostream* os) { *os << c.label; }
};

std::vector<WrongListCase> WrongListCases() {
  Names long_name = MixedNames();
  long_name[3] = "Long " + std::string(65, 'n');  // 70 characters, listed as its first 66
  Names code_page_437 = MixedNames();
  code_page_437[0] = "Caf\x82 Talk";
  std::vector<int> every_board;
  for (int board = 1; board <= kBoardSlots; ++board) {
    if (!MixedNames()[static_cast<size_t>(board - 1)].empty()) every_board.push_back(board);
  }
  std::vector<int> first_twenty(every_board.begin(), every_board.begin() + 20);
  const auto unknown = [](size_t i) { return "Unknown " + std::to_string(i + 1); };
  std::vector<std::string> twenty_one_unknown;
  for (size_t i = 0; i < 20; ++i) {
    twenty_one_unknown.push_back(NotFoundLines(unknown(i), static_cast<int>(i + 1)).front());
  }
  return {
      {"NameChanged", MixedNames(), [](auto& l) { l[1] = "Area Three"; },
       Joined({NotFoundLines("Area Three", 2), LeftOutLines({3}), {kProbableCause}})},
      {"LetterCaseChanged", MixedNames(), [](auto& l) { l[1] = "area 3"; },
       Joined({NotFoundLines("area 3", 2), LeftOutLines({3}), {kProbableCause}})},
      {"TrailingBlankAdded", MixedNames(), [](auto& l) { l[1] += " "; },
       Joined({NotFoundLines("Area 3 ", 2), LeftOutLines({3}), {kProbableCause}})},
      {"NameLongerThan66", long_name, Unedited,
       Joined({NotFoundLines(long_name[3].substr(0, 66), 3),
               LeftOutLines({long_name[3].substr(0, 66)}, {4}),
               {kProbableCause}}),
       false},
      {"EmptyLineWithoutEmptySlot", NumberedNames(), [](auto& l) { l[5].clear(); },
       Joined({{"Line 6 Of MSGCFG.IDX Is Empty"}, LeftOutLines({6})})},
      // An editor that saves in UTF-8 turns e acute (code page 437: 0x82) into two bytes, shown
      // as the two PC characters they are.
      {"SavedAsUtf8", code_page_437, [](auto& l) { l[0] = "Caf\xC3\xA9 Talk"; },
       Joined({NotFoundLines("Caf\u251c\u2310 Talk", 1, "Caf\u00e9 Talk"),
               LeftOutLines({"Caf\u00e9 Talk"}, {1}),
               {kProbableCause}})},
      {"SavedAsUtf8WithByteOrderMark", MixedNames(), [](auto& l) { l[0] = "\xEF\xBB\xBF" + l[0]; },
       Joined({NotFoundLines("\u2229\u2557\u2510Area 1", 1, "Area 1"),
               LeftOutLines({1}),
               {kProbableCause}})},
      {"OneLineDeleted", MixedNames(), [](auto& l) { l.erase(l.begin() + 7); }, LeftOutLines({10})},
      {"EveryLineDeleted", MixedNames(), [](auto& l) { l.clear(); },
       Joined({LeftOutLines(first_twenty), {"And 176 More"}})},
      {"NameListedTwiceAnotherMissing", MixedNames(), [](auto& l) { l[1] = l[0]; },
       Joined({{"Area: \"Area 1\" Is Listed Twice In MSGCFG.IDX, On Lines 1 And 2"},
               LeftOutLines({3})})},
      {"EmptyLineAddedAtEnd",
       MixedNames(),
       [](auto& l) { l.emplace_back(); },
       {"Line 197 Of MSGCFG.IDX Is Empty"}},
      {"EmptyLineInPlaceOfName", MixedNames(), [](auto& l) { l[3].clear(); },
       Joined({{"Line 4 Of MSGCFG.IDX Is Empty"}, LeftOutLines({5})})},
      // A name past the 200 that fit is always one listed before.
      {"MoreThan200Names",
       NumberedNames(),
       [](auto& l) { l.push_back("Area 7"); },
       {"Area: \"Area 7\" Is Listed Twice In MSGCFG.IDX, On Lines 7 And 201"}},
      // Every problem of the list at once, so that one correction makes it import.
      {"TwoUnknownNamesADuplicateAndAreasLeftOut", MixedNames(),
       [](auto& l) {
         l[1] = "Area Two";
         l[4] = "Area Five Hundred";
         l[6] = l[0];
         l.emplace_back();
       },
       Joined({NotFoundLines("Area Two", 2),
               NotFoundLines("Area Five Hundred", 5),
               {"Area: \"Area 1\" Is Listed Twice In MSGCFG.IDX, On Lines 1 And 7",
                "Line 197 Of MSGCFG.IDX Is Empty"},
               LeftOutLines({3, 6, 8}),
               {kProbableCause}})},
      // 21 names not found and the 21 areas they stood for: the first 20 lines, and a count.
      {"MoreProblemsThanAreShown", MixedNames(),
       [unknown](auto& l) {
         for (size_t i = 0; i < 21; ++i) l[i] = unknown(i);
       },
       Joined({twenty_one_unknown, {"And 22 More", kProbableCause}})},
  };
}

class ImportWrongList : public ::testing::TestWithParam<WrongListCase> {};

// MSGCFG.DAT is never replaced, and MSGCFG.IDX with the operator's edit, MSGCFG.TMP,
// BRDSHUFL.NUM and MSGCFG.OLD all stay, so that the corrected list imports.
TEST_P(ImportWrongList, ChangesNothingKeepsTheWorkFilesAndSucceedsOnceCorrected) {
  const WrongListCase& c = GetParam();
  Installation inst;
  ASSERT_EQ(inst.Export(c.names).exit_code, 0);
  const std::string exported_list = ReadFile(inst.List());
  inst.EditList(c.edit);
  ::chmod(inst.Dat().c_str(), 0640);
  const FileIdentity identity = IdentityOf(inst.Dat());
  const TreeCopy before = CopyTree(inst.dir.path());

  const RunResult run = inst.f.Run({"/I"});

  EXPECT_EQ(run.exit_code, 0) << run.out;
  std::vector<std::string> report = c.report;
  report.insert(report.end(), kWrongListEnd.begin(), kWrongListEnd.end());
  EXPECT_TRUE(ScreenHasLines(run.out, report));
  EXPECT_FALSE(ScreenHasLine(run.out, kReady));
  EXPECT_EQ(DifferingFiles(before, CopyTree(inst.dir.path())), std::vector<std::string>{});
  for (const std::string& kept : {inst.List(), inst.Snapshot(), inst.Numbers(), inst.Old()}) {
    EXPECT_TRUE(Exists(kept)) << kept;
  }
  EXPECT_EQ(IdentityOf(inst.Dat()), identity);
  EXPECT_EQ(LeftoverTemporaryFiles(inst.dir.path()), std::vector<std::string>{});

  if (!c.exported_list_imports) return;
  WriteFile(inst.List(), exported_list);
  const RunResult again = inst.f.Run({"/I"});
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_TRUE(EndsCompleted(again.out));
  EXPECT_EQ(ReadFile(inst.Dat()), RebuiltAreaFile(inst.config, NamedRecords(inst.config)));
}

INSTANTIATE_TEST_SUITE_P(Import, ImportWrongList, ::testing::ValuesIn(WrongListCases()),
                         CaseLabel<WrongListCase>);

// ---------------------------------------------------------------------------------------
// Two entries of one name ignoring case, the program's spelling among them or not, stop the
// import with a message naming both, before anything changes.

struct ClashCase {
  std::string label;
  // Not const, because one case changes the message base path in the fixture and writes the
  // configuration again.
  std::function<void(Installation&)> add_entry;  // the second entry, after the export
  // In byte order, capitals first, as the notice lists them.
  std::string first, second;                     // the two names of the notice
  // Uses the spelling the program asks for, which need not be that of either entry: the entries
  // MSG and msg are both reported for QBBS/Msg/MSGHDR.BBS.
  std::string location;  // below the test directory: the file the run stops at
  std::string kind;      // its operation

  friend void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.label; }
};

std::vector<ClashCase> ClashCases() {
  return {
      // The sysop copied the list to the name the screen gives, beside the export's own.
      {"ListBesideTheExportsOwn",
       [](Installation& i) { WriteFile(i.f.WorkFile("msgcfg.idx"), ReadFile(i.List())); },
       "MSGCFG.IDX", "msgcfg.idx", "WORK/MSGCFG.IDX", "open"},
      {"MenuFileInTwoSpellings",
       [](Installation& i) {
         WriteFile(i.f.QuickFile("MAIN.MNU"), "");
         WriteFile(i.f.QuickFile("Main.mnu"), "");
       },
       "MAIN.MNU", "Main.mnu", "QBBS/MAIN.MNU", "open"},
      {"MessageBaseDirectoryOnTheWay",
       [](Installation& i) {
         std::filesystem::create_directories(i.f.QuickFile("MSG"));
         std::filesystem::create_directories(i.f.QuickFile("msg"));
         std::filesystem::rename(i.f.QuickFile("MSGHDR.BBS"), i.f.QuickFile("MSG/MSGHDR.BBS"));
         i.f.config().SetMsgBasePath(i.f.quick() + "/Msg/");
         i.f.WriteConfig();
       },
       "MSG", "msg", "QBBS/Msg/MSGHDR.BBS", "open"},
  };
}

class ImportClash : public ::testing::TestWithParam<ClashCase> {};

TEST_P(ImportClash, StopsNamingBothBeforeAnythingChanges) {
  const ClashCase& c = GetParam();
  Installation inst;
  ASSERT_EQ(inst.Export(MixedNames()).exit_code, 0);
  inst.EditList([](auto& l) { std::swap(l[0], l[1]); });
  c.add_entry(inst);
  const TreeCopy before = CopyTree(inst.dir.path());

  const RunResult run = inst.f.Run({"/I"});

  EXPECT_EQ(run.exit_code, 5) << run.out;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 2u) << run.out;
  const std::string& notice = lines[lines.size() - 2];
  EXPECT_TRUE(notice.starts_with("More than one file in ")) << notice;
  EXPECT_TRUE(notice.ends_with(" ignoring letter case: " + c.first + " " + c.second)) << notice;
  EXPECT_EQ(lines.back(), "Runtime error 005 at " + c.kind + " " + inst.dir / c.location +
                              ": more than one file matches ignoring letter case.");
  EXPECT_EQ(DifferingFiles(before, CopyTree(inst.dir.path())), std::vector<std::string>{});
  EXPECT_EQ(LeftoverTemporaryFiles(inst.dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Import, ImportClash, ::testing::ValuesIn(ClashCases()),
                         CaseLabel<ClashCase>);

// The import keeps no work file of COMBINED.BBS in the start directory: a Combined.tmp of an
// older run, in two spellings even, neither stops it nor is touched.
TEST(Import, LeavesAStaleCombinedTmpAlone) {
  Installation inst;
  ASSERT_EQ(inst.Export(MixedNames()).exit_code, 0);
  inst.EditList([](auto& l) { std::swap(l[0], l[1]); });
  WriteFile(inst.f.WorkFile("combined.tmp"), "older");
  WriteFile(inst.f.WorkFile("Combined.Tmp"), "run");

  const RunResult run = inst.f.Run({"/I"});

  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(EndsCompleted(run.out)) << run.out;
  EXPECT_EQ(ReadFile(inst.f.WorkFile("combined.tmp")), "older");
  EXPECT_EQ(ReadFile(inst.f.WorkFile("Combined.Tmp")), "run");
}

// ---------------------------------------------------------------------------------------
// A failure at any point loses nothing.

// The kind of operation `n` of a trace ("open", "link", ...), or empty.
std::string OperationKind(const std::string& trace, uint64_t n) {
  // The colon after the number keeps operation 1 from matching operation 12.
  const std::string prefix = "brdshufl: op " + std::to_string(n) + ": ";
  for (const auto& line : Lines(trace)) {
    if (line.starts_with(prefix))
      return line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size());
  }
  return {};
}

// The number of the operation that puts the new MSGCFG.DAT in place, from a trace.
uint64_t CommitOperation(const std::string& trace) {
  for (const auto& line : Lines(trace)) {
    const size_t at = line.find(": commit ");
    if (at == std::string::npos || !line.ends_with("/MSGCFG.DAT")) continue;
    const std::string prefix = "brdshufl: op ";
    // In "brdshufl: op 42: commit /q/MSGCFG.DAT" the prefix has 13 characters and `at` is 15,
    // which leaves "42".
    return std::stoull(line.substr(prefix.size(), at - prefix.size()));
  }
  // Operations count from 1, so 0 can stand for a trace without such a commit.
  return 0;
}

TEST(Import, FailureOfAnyOperationUpToTheCommitLosesNothing) {
  Installation inst;
  ASSERT_EQ(inst.Export(MixedNames()).exit_code, 0);
  inst.EditList([](auto& l) { std::swap(l[0], l[10]); });
  const TreeCopy prepared = CopyTree(inst.dir.path());

  const RunResult traced = inst.f.Run({"/I"}, WithEnv({{"BRDSHUFL_TRACE", "1"}}));
  ASSERT_EQ(traced.exit_code, 0) << traced.out;
  const std::string rebuilt = ReadFile(inst.Dat());
  ASSERT_NE(rebuilt, inst.config);
  const uint64_t commit = CommitOperation(traced.err);
  ASSERT_GT(commit, 0u) << "no commit of MSGCFG.DAT in the trace:\n" << traced.err;

  // Before the commit nothing but MSGCFG.DAT and BRDSHUFL.NUM may change.
  TreeCopy others = prepared;
  std::erase_if(others, [](const auto& file) {
    return file.first == "QBBS/MSGCFG.DAT" || file.first == "WORK/BRDSHUFL.NUM";
  });
  for (uint64_t n = SweepStart(); n <= commit && !::testing::Test::HasFailure();
       n += SweepStride()) {
    SCOPED_TRACE("operation " + std::to_string(n) + " fails");
    RestoreTree(inst.dir.path(), prepared);

    const RunResult run =
        inst.f.Run({"/I"}, WithEnv({{"BRDSHUFL_FAULT", std::to_string(n) + ":EIO"}}));
    // A hard link that cannot be made leaves a copy in the undo material instead.
    if (OperationKind(traced.err, n) == "link") {
      EXPECT_TRUE(ScreenHasLine(run.out, kReady)) << run.out;
      continue;
    }

    const std::string config = ReadFile(inst.Dat());
    EXPECT_TRUE(config == inst.config || config == rebuilt) << run.out;
    EXPECT_FALSE(ScreenHasLine(run.out, kReady));
    EXPECT_EQ(LeftoverTemporaryFiles(inst.dir.path()), std::vector<std::string>{}) << run.out;
    TreeCopy now = CopyTree(inst.dir.path());
    std::erase_if(now, [](const auto& file) {
      return file.first == "QBBS/MSGCFG.DAT" || file.first == "WORK/BRDSHUFL.NUM";
    });
    EXPECT_EQ(DifferingFiles(others, now), std::vector<std::string>{}) << run.out;
  }
}

// The preflight finds that the QuickBBS directory takes no new file before anything changes.
TEST(Import, ReadOnlyQuickDirectoryStopsTheImportInItsPreflight) {
  BRDSHUFL_SKIP_FOR_WINDOWS("an unprivileged Linux user (setpriv)");
  const std::string setpriv = "/usr/bin/setpriv";
  if (::geteuid() != 0 || !Exists(setpriv)) GTEST_SKIP() << "needs root and setpriv";
  Installation inst;
  ASSERT_EQ(inst.Export(MixedNames()).exit_code, 0);
  for (const std::string& d : {inst.f.quick(), inst.f.work()}) {
    for (const auto& name : ListDir(d)) ::chmod((d + "/" + name).c_str(), 0666);
  }
  ::chmod(inst.f.work().c_str(), 0777);
  ::chmod(inst.f.quick().c_str(), 0555);
  const TreeCopy before = CopyTree(inst.dir.path());
  RunOptions options;
  options.cwd = inst.f.work();
  options.env = {{"QUICK", inst.f.quick()}};

  const RunResult run = RunProgram(
      setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", BinaryPath(), "/I"}, options);
  ::chmod(inst.f.quick().c_str(), 0755);

  EXPECT_EQ(run.exit_code, 5) << run.out << run.err;
  EXPECT_TRUE(ScreenHasLine(run.out, "Runtime error 005 at create " +
                                         inst.f.QuickFile("MSGCFG.DAT") + ": permission denied."));
  EXPECT_EQ(DifferingFiles(before, CopyTree(inst.dir.path())), std::vector<std::string>{});
  EXPECT_EQ(LeftoverTemporaryFiles(inst.dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace brdshufl::e2e
