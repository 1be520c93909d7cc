// End-to-end tests of the AREAS.BBS reindex: the echomail area list rewritten by /C and /I, the
// damaged lines that stop the import before anything changes, the dialogue when the list is
// missing, and the safe replacement of the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/e2e.h"

namespace brdshufl::e2e {
namespace {

// DOS text: each line followed by CR LF.
std::string Dos(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The MSGCFG.DAT names with each listed area at its board number, the other slots empty.
std::vector<std::string> Boards(std::initializer_list<std::pair<int, std::string>> areas) {
  std::vector<std::string> names;
  for (const auto& [board, name] : areas) {
    // Boards count from 1 and indexes from 0, so a board must be at least 1. The vector ends at
    // the highest board named: board 2 alone gives an empty name and then its own.
    if (names.size() < static_cast<size_t>(board)) names.resize(static_cast<size_t>(board));
    names[static_cast<size_t>(board - 1)] = name;
  }
  return names;
}

// Whether the screen shows `block` as consecutive lines.
::testing::AssertionResult ShowsLines(const std::string& screen,
                                      const std::vector<std::string>& block) {
  const std::vector<std::string> lines = Lines(screen);
  // The block must stand together, line for line; a line printed in between makes the search fail.
  if (std::search(lines.begin(), lines.end(), block.begin(), block.end()) != lines.end()) {
    return ::testing::AssertionSuccess();
  }
  std::string wanted;
  for (const std::string& line : block) wanted += "  " + line + "\n";
  return ::testing::AssertionFailure() << "the screen lacks the lines\n"
                                       << wanted << "screen:\n"
                                       << screen;
}

// Whether one line of the screen equals `line` as a whole; text that is just part of a longer line
// does not count.
bool ShowsLine(const std::string& screen, std::string_view line) {
  const std::vector<std::string> lines = Lines(screen);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The names in the QuickBBS directory that the replacement of a file could leave behind.
std::vector<std::string> TemporaryFiles(const Fixture& fx) {
  std::vector<std::string> found;
  for (const std::string& name : ListDir(fx.quick())) {
    // A name counts when it starts with a dot or holds the program's name in lower case, so the
    // installation's own upper-case files do not.
    if (name.starts_with(".") || name.find("brdshufl") != std::string::npos) found.push_back(name);
  }
  return found;
}

// The QuickBBS directory without the copy of MSGCFG.DAT that every export leaves there.
std::vector<std::pair<std::string, std::string>> InstallationFiles(const Fixture& fx) {
  auto files = SnapshotTree(fx.quick());
  // The slash in the suffix limits this to files of exactly that name; any other added, removed or
  // changed file still shows when two results are compared.
  std::erase_if(files, [](const auto& file) { return file.first.ends_with("/MSGCFG.OLD"); });
  return files;
}

// Options for a run that reads `keys` as its whole input, which ends after the last key.
RunOptions WithStdin(std::string keys) {
  RunOptions options;
  options.stdin_data = std::move(keys);
  return options;
}

RunOptions WithEnv(std::string name, std::string value) {
  RunOptions options;
  options.env.emplace_back(std::move(name), std::move(value));
  return options;
}

// MSGCFG.DAT as an import rebuilds it from a file written by Fixture::WriteAreas(names): the
// records in use in their old order, then copies of the record of slot 200 up to 200 records.
std::string RebuiltAreaFile(const std::vector<std::string>& names) {
  std::string bytes;
  size_t used = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    // The record is made for its old index even though it moves, so a record that lands in the
    // wrong place shows. Boards 2 and 3 in use give the records of indexes 1 and 2 as the first
    // two.
    bytes += RecordBytes(MakeAreaRecord(names[i], static_cast<int>(i)));
    ++used;
  }
  // With two areas in use, 198 copies of the last slot's record follow, so the file keeps its 200
  // records.
  for (; used < kBoardSlots; ++used) bytes += RecordBytes(MakeAreaRecord("", kBoardSlots - 1));
  return bytes;
}

// The lines of a run that rewrites the list, in order and with nothing between them. The bar is
// the glyph of code 22 in UTF-8, so the check also rests on the screen being rendered in UTF-8.
const std::vector<std::string> kProgressOfTheRewrite = {
    "Writing Out Blank Records Until 200 Records.",
    "Mapping Memory",
    "\u25ac Sorting        : AREAS.BBS (Memory)",
    "\u25ac ReCreating     : AREAS.BBS",
    "\u25ac ReIndexing     : MSGHDR.BBS   * DO NOT DISTURB *",
};

// ---------------------------------------------------------------------------------------------
// The rewritten list after /C, which closes the areas in use up towards board 1.

struct CompressCase {
  // Becomes part of the test's name, so it must be unique among the cases and hold letters and
  // digits, no blanks or punctuation.
  std::string label;
  // The area names by board, as Boards builds them; an empty name is a board not in use.
  std::vector<std::string> names;
  // The bytes of the list before the run, and in `after` the exact bytes expected from it, line
  // ends included.
  std::string before;
  std::string after;
};

// A list of more lines than fit the 200 numbered, 100 pass-through and 100 comment lines of
// the DOS program's tables, interleaved, all for board 2 of a configuration whose only area
// sits there.
CompressCase ManyLinesCase() {
  // Board 2 is the only area in use, so /C makes it board 1 and each numbered line changes from 2
  // to 1.
  CompressCase c{"ManyLinesOfEachKind", Boards({{2, "Bee"}}), {}, {}};
  std::string comments, numbered, passes;
  // The loop gives 250 numbered, 150 comment and 120 pass-through lines, each count above the
  // limit of its table (200, 100 and 100), so a list cut at a limit would lack lines.
  for (int i = 1; i <= 250; ++i) {
    const std::string n = std::to_string(i);
    c.before += Dos({"2 BEE.TAG " + n});
    numbered += Dos({"1 BEE.TAG " + n});
    if (i <= 150) {
      c.before += Dos({"; comment " + n});
      comments += Dos({"; comment " + n});
    }
    if (i <= 120) {
      c.before += Dos({"PASS.TAG " + n});
      passes += Dos({"PASS.TAG " + n});
    }
  }
  // The kinds are interleaved in the old list but grouped in the new one, each kind in the order
  // in which it was read.
  c.after = comments + numbered + passes;
  return c;
}

// Lines too long for a string with a one-byte length: 60 links of 11 characters add 660 to a tag,
// and the comment has 302. Board 3 becomes 1, and the four blanks after its number become one.
CompressCase LongLinesCase() {
  std::string links;
  for (int node = 1000; node < 1060; ++node) links += " 2:280/" + std::to_string(node);
  const std::string comment = "; " + std::string(300, '=');
  const std::string pass = "PASSTHRU.TAG" + links;
  return {"LongLinesHeldWhole", Boards({{3, "Cee"}}), Dos({comment, "3    CEE.TAG" + links, pass}),
          Dos({comment, "1 CEE.TAG" + links, pass})};
}

// The cases together fix the order of the new list: comment lines, the origin line, numbered lines
// by new board, then pass-through lines. Empty lines and lines that start with a blank or a
// semicolon go with the comments, and lines that start with P of either case are pass-through,
// unless the first is taken as the origin line.
std::vector<CompressCase> CompressCases() {
  // Lines of boards not in use get the first number after the areas in use: boards 2, 3 and 5
  // become 1, 2 and 3, so a line for board 1 becomes 4. Lines that end up with the same number
  // keep their old order, as C.FIRST before C.SECOND.
  return {
      {"GroupsDropsAndChain",  // 2 -> 1 and 3 -> 2, board 4 dropped so 5 -> 3, board 1 empty
       Boards({{2, "Bee"}, {3, "Cee"}, {5, "Eee"}}),
       Dos({"; Echomail areas", "5 EEE.TAG 1:2/3", "PASSTHRU.TAG 1:2/4", "3 CEE.TAG", "",
            "1 EMPTY.SLOT", "; between", "2 BEE.TAG 1:2/5", " 3 NOT.RENUMBERED", "pass.lower"}),
       Dos({"; Echomail areas", "", "; between", " 3 NOT.RENUMBERED", "1 BEE.TAG 1:2/5",
            "2 CEE.TAG", "3 EEE.TAG 1:2/3", "4 EMPTY.SLOT", "PASSTHRU.TAG 1:2/4", "pass.lower"})},
      {"LeadingZerosDropped",
       Boards({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}, {5, "E"}, {6, "F"}, {7, "G"}}),
       Dos({"007 G.TAG", "02 B.TAG", "001 A.TAG"}), Dos({"1 A.TAG", "2 B.TAG", "7 G.TAG"})},
      {"BlanksAfterTheNumberCollapseToOne",  // 12 -> 5
       Boards({{2, "B"}, {3, "C"}, {4, "D"}, {5, "E"}, {12, "L"}}),
       Dos({"12    L.TAG  1:2/3   1:2/4", "3 ", "4     ", "5 E.TAG  "}),
       Dos({"2 ", "3 ", "4 E.TAG  ", "5 L.TAG  1:2/3   1:2/4"})},
      {"EmptySlotsAndTwoLinesForOneArea",  // 3 -> 2; empty slots become board 3
       Boards({{1, "A"}, {3, "C"}}),
       Dos({"150 EMPTY.ONE", "3 C.FIRST", "1 A.TAG", "2 EMPTY.TWO", "3 C.SECOND"}),
       Dos({"1 A.TAG", "2 C.FIRST", "2 C.SECOND", "3 EMPTY.ONE", "3 EMPTY.TWO"})},
      LongLinesCase(),
      ManyLinesCase(),
      {"LfAndCrLfLineEnds", Boards({{2, "A"}, {3, "B"}}), "3 B.TAG\n; note\r\n2 A.TAG",
       Dos({"; note", "1 A.TAG", "2 B.TAG"})},
      {"CtrlZEndsTheFile", Boards({{2, "A"}, {3, "B"}}),
       Dos({"3 B.TAG", "2 A.TAG"}) + "\x1a" + Dos({"1234 NOT.READ"}), Dos({"1 A.TAG", "2 B.TAG"})},
      {"OriginLineFirst", Boards({{2, "B"}}),
       Dos({"My BBS ! John Doe", "2 B.TAG", "; trailing comment", "PASS.TAG"}),
       Dos({"; trailing comment", "My BBS ! John Doe", "1 B.TAG", "PASS.TAG"})},
      {"OriginLineAfterComments", Boards({{2, "B"}}),
       Dos({"; list ! of areas", "", "My BBS ! John Doe", "2 B.TAG", "; more"}),
       Dos({"; list ! of areas", "", "; more", "My BBS ! John Doe", "1 B.TAG"})},
      {"OriginLineWithPLedSystemName",  // a later P-led line with "!" is a pass-through line
       Boards({{2, "B"}}), Dos({"Prime BBS ! Sysop", "Point ! pass", "2 B.TAG"}),
       Dos({"Prime BBS ! Sysop", "1 B.TAG", "Point ! pass"})},
      {"NumberedFirstLineWithBang",  // 12 -> 2
       Boards({{1, "A"}, {12, "L"}}), Dos({"12 L.TAG ! note", "1 A.TAG"}),
       Dos({"1 A.TAG", "2 L.TAG ! note"})},
  };
}

class AreasListCompressTest : public ::testing::TestWithParam<CompressCase> {};

TEST_P(AreasListCompressTest, RewritesTheList) {
  const CompressCase& c = GetParam();
  TempDir dir;
  Fixture fx(dir);
  fx.WriteBasic(c.names);
  fx.WriteAreasBbs(c.before);

  const RunResult result = fx.Run({"/C"});

  ASSERT_EQ(result.exit_code, 0) << result.out;
  // Comparing the whole file checks order, numbers and line ends at once, and also that a Ctrl-Z
  // in the old list is not carried over.
  EXPECT_EQ(ReadFile(fx.QuickFile("AREAS.BBS")), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, AreasListCompressTest, ::testing::ValuesIn(CompressCases()),
                         [](const auto& param_info) { return param_info.param.label; });

// ---------------------------------------------------------------------------------------------
// Moves, replacement and the screen.

TEST(AreasListTest, EditedOrderMovesTheLines) {
  TempDir dir;
  Fixture fx(dir);
  fx.WriteBasic(Boards({{1, "Alpha"}, {2, "Beta"}, {3, "Gamma"}, {4, "Delta"}, {6, "Zeta"}}));
  // Board 5 has a line here but no area in the configuration, so the test also follows a line
  // whose board is empty.
  const std::string before = Dos({"1 ALPHA", "2 BETA", "3 GAMMA", "4 DELTA", "5 EMPTY", "6 ZETA"});
  fx.WriteAreasBbs(before);

  ASSERT_EQ(fx.Run({"/O"}).exit_code, 0);
  // The export alone must not touch the list; the lines move when the edited order is imported.
  EXPECT_EQ(ReadFile(fx.QuickFile("AREAS.BBS")), before);
  // The new order is one name a line: Zeta goes from board 6 to 1, Delta from 4 to 2, Alpha from 1
  // to 3, Gamma from 3 to 4 and Beta from 2 to 5. The line of empty board 5 then gets 6, the first
  // number after the five areas.
  WriteFile(fx.WorkFile("MSGCFG.IDX"), Dos({"Zeta", "Delta", "Alpha", "Gamma", "Beta"}));
  const RunResult result = fx.Run({"/I"});

  ASSERT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(ReadFile(fx.QuickFile("AREAS.BBS")),
            Dos({"1 ZETA", "2 DELTA", "3 ALPHA", "4 GAMMA", "5 BETA", "6 EMPTY"}));
}

TEST(AreasListTest, ReplacementKeepsPermissionBitsAndLeavesNoTemporaryFile) {
  TempDir dir;
  Fixture fx(dir);
  fx.WriteBasic(Boards({{2, "Bee"}}));
  fx.WriteAreasBbs(Dos({"My BBS ! Sysop", "2 BEE.TAG"}));
  // A mode other than the 0644 that new files get under the common umask 022, so a replacement
  // that did not take over the old file's bits would be noticed.
  ASSERT_EQ(::chmod(fx.QuickFile("AREAS.BBS").c_str(), 0640), 0);

  const RunResult result = fx.Run({"/C"});

  ASSERT_EQ(result.exit_code, 0) << result.out;
  EXPECT_TRUE(ShowsLines(result.out, kProgressOfTheRewrite));
  EXPECT_TRUE(ShowsLine(result.out, "QuickBBS Message Base Is Ready For Use!")) << result.out;
  EXPECT_EQ(ReadFile(fx.QuickFile("AREAS.BBS")), Dos({"My BBS ! Sysop", "1 BEE.TAG"}));
  struct stat info {};
  ASSERT_EQ(::stat(fx.QuickFile("AREAS.BBS").c_str(), &info), 0);
  if (!RunsWindowsProgram()) {  // a Linux mode
    // The mask drops the file type from st_mode and keeps the permission, set-ID and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
  }
  EXPECT_EQ(TemporaryFiles(fx), std::vector<std::string>{});
}

// A failure while the new list is written leaves the old one whole: the second write of its
// lines, or the commit that would rename it over the old list.
struct WriteFault {
  // The operation that fails, as the fault setting spells it; also the suffix of the test's name,
  // so the two values must differ.
  std::string kind;
  // Which operation of that kind is meant: for writes, 1 is the second, so one write of the new
  // list has already gone through when the failure comes.
  int at;
};

class AreasListWriteFaultTest : public ::testing::TestWithParam<WriteFault> {};

TEST_P(AreasListWriteFaultTest, LeavesTheOldList) {
  TempDir dir;
  Fixture fx(dir);
  fx.WriteBasic(Boards({{2, "Bee"}, {3, "Cee"}}));
  const std::string before = Dos({"; echo", "3 CEE.TAG", "2 BEE.TAG", "PASS.TAG"});
  fx.WriteAreasBbs(before);
  const std::string areas_path = fx.quick() + "/AREAS.BBS";
  // The setting reads count, error, operation and path, for example 1:ENOSPC:write and then the
  // path. It names AREAS.BBS itself, as the expected error message does, whichever file the bytes
  // go to.
  const std::string fault =
      std::to_string(GetParam().at) + ":ENOSPC:" + GetParam().kind + " " + areas_path;

  const RunResult result = fx.Run({"/C"}, WithEnv("BRDSHUFL_FAULT", fault));

  // Both faults must end the same way: the exit code is the number of the runtime error, 101, and
  // the message speaks of a write even when the commit failed.
  EXPECT_EQ(result.exit_code, 101) << result.out;
  EXPECT_TRUE(ShowsLine(result.out,
                        "Runtime error 101 at write " + areas_path + ": disk full or write error."))
      << result.out;
  EXPECT_EQ(ReadFile(fx.QuickFile("AREAS.BBS")), before);
  // The failed run must also clear away whatever it had written of the new list.
  EXPECT_EQ(TemporaryFiles(fx), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Operations, AreasListWriteFaultTest,
                         ::testing::Values(WriteFault{"write", 1}, WriteFault{"commit", 1}),
                         [](const auto& param_info) { return param_info.param.kind; });

TEST(AreasListTest, ReadOnlyListStopsTheImportBeforeAnythingChanges) {
  BRDSHUFL_SKIP_FOR_WINDOWS("an unprivileged Linux user (setpriv)");
  // Root passes over permission bits, so a read-only file would not stop it; the program has to
  // run as another user, and switching to one takes root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  TempDir dir;
  Fixture fx(dir);
  fx.WriteBasic(Boards({{2, "Bee"}}));
  const std::string before = Dos({"2 BEE.TAG"});
  fx.WriteAreasBbs(before);
  const std::string config_before = ReadFile(fx.QuickFile("MSGCFG.DAT"));
  // The other user may write both directories and the other files, so the read-only list is what
  // is left to stop the run.
  for (const std::string& path : {fx.quick(), fx.work()}) ::chmod(path.c_str(), 0777);
  for (const char* name : {"QUICKCFG.DAT", "MSGHDR.BBS", "MSGCFG.DAT"}) {
    ::chmod(fx.QuickFile(name).c_str(), 0666);
  }
  ::chmod(fx.QuickFile("AREAS.BBS").c_str(), 0444);

  // This run goes through setpriv instead of Fixture::Run, so the working directory and the QUICK
  // variable are set by hand.
  RunOptions options;
  options.cwd = fx.work();
  options.env.emplace_back("QUICK", fx.quick());
  const RunResult result =
      RunProgram("/usr/bin/setpriv",
                 {"--reuid=65534", "--regid=65534", "--clear-groups", BinaryPath(), "/C"}, options);

  EXPECT_EQ(result.exit_code, 5) << result.out << result.err;
  EXPECT_TRUE(ShowsLine(
      result.out, "Runtime error 005 at create " + fx.quick() + "/AREAS.BBS: permission denied."))
      << result.out;
  // An unchanged MSGCFG.DAT shows that the list is tried before the configuration is rewritten;
  // otherwise the areas would be renumbered while the list kept its old numbers.
  EXPECT_EQ(ReadFile(fx.QuickFile("MSGCFG.DAT")), config_before);
  EXPECT_EQ(ReadFile(fx.QuickFile("AREAS.BBS")), before);
}

// ---------------------------------------------------------------------------------------------
// Damaged lines: the report, and nothing changed.

struct DamagedCase {
  std::string label;
  std::string list;
  // The line the report must quote, without its line end.
  std::string offending;
};

class AreasListDamagedLineTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(AreasListDamagedLineTest, ReportsTheLineAndChangesNothing) {
  TempDir dir;
  Fixture fx(dir);
  fx.WriteBasic(Boards({{1, "A"}, {3, "C"}}));
  fx.WriteAreasBbs(GetParam().list);
  // The export comes before the snapshot, so the files it writes are part of `before` and any
  // difference found later is the work of the import.
  ASSERT_EQ(fx.Run({"/O"}).exit_code, 0);
  const auto before = SnapshotTree(dir.path());

  const RunResult result = fx.Run({"/I"});

  // A damaged line does not change the exit code, so the screen is the place where the report can
  // be checked.
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(ShowsLines(
      result.out, {"Error Encountered In AREAS.BBS", "Offending Line Is: " + GetParam().offending,
                   "Please Correct Error And Rerun BRDSHUFL /I"}));
  EXPECT_EQ(SnapshotTree(dir.path()), before);
}

// The cases mark the edges of what is accepted. A number has at most three characters, so 1234
// fails where 150 passes elsewhere, and a blank must follow it, so 12 alone fails where a 3 with a
// blank passes. An origin line needs its exclamation mark, may occur once and must stand before
// the first numbered line.
INSTANTIATE_TEST_SUITE_P(
    Cases, AreasListDamagedLineTest,
    ::testing::Values(
        DamagedCase{"FourCharacterNumber", Dos({"1 A.TAG", "1234 X.TAG"}), "1234 X.TAG"},
        DamagedCase{"NumberWithoutBlank", Dos({"3 C.TAG", "12", "1 A.TAG"}), "12"},
        DamagedCase{"UnreadableNumber", Dos({"; c", "ABC X.TAG"}), "ABC X.TAG"},
        DamagedCase{"SystemNameWithoutBang", Dos({"My BBS", "1 A.TAG"}), "My BBS"},
        DamagedCase{"SecondOriginLine", Dos({"My BBS ! Sysop", "1 A.TAG", "Your BBS ! Other"}),
                    "Your BBS ! Other"},
        DamagedCase{"OriginLineAfterANumberedLine", Dos({"1 A.TAG", "My BBS ! Sysop"}),
                    "My BBS ! Sysop"}),
    [](const auto& param_info) { return param_info.param.label; });

TEST(AreasListTest, DamagedLineUnderCompressLeavesTheInstallation) {
  TempDir dir;
  Fixture fx(dir);
  fx.WriteBasic(Boards({{2, "Bee"}}));
  const std::string list = Dos({"2 BEE.TAG", "ABC X.TAG"});
  fx.WriteAreasBbs(list);
  const std::string config_before = ReadFile(fx.QuickFile("MSGCFG.DAT"));
  // A whole-tree comparison would fail here, as /C exports before it imports and leaves MSGCFG.OLD
  // even when the import stops; InstallationFiles leaves that copy out.
  const auto before = InstallationFiles(fx);

  const RunResult result = fx.Run({"/C"});

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(ShowsLine(result.out, "Offending Line Is: ABC X.TAG")) << result.out;
  EXPECT_EQ(InstallationFiles(fx), before);
  // The snapshot covers these two files as well; checking them singly lets a failure name the
  // file.
  EXPECT_EQ(ReadFile(fx.QuickFile("MSGCFG.DAT")), config_before);
  EXPECT_EQ(ReadFile(fx.QuickFile("AREAS.BBS")), list);
}

// A number that designates no record of MSGCFG.DAT fails as the read of that record would.
class AreasListNoSuchRecordTest : public ::testing::TestWithParam<std::string> {};

TEST_P(AreasListNoSuchRecordTest, EndsTheRunAsAReadFailure) {
  TempDir dir;
  Fixture fx(dir);
  fx.WriteBasic(Boards({{1, "A"}, {3, "C"}}));
  // The bad number stands between two good lines, so the run must give up the whole list and not
  // just skip the line.
  fx.WriteAreasBbs(Dos({"1 A.TAG", GetParam() + " X.TAG", "3 C.TAG"}));
  ASSERT_EQ(fx.Run({"/O"}).exit_code, 0);
  const auto before = SnapshotTree(dir.path());

  const RunResult result = fx.Run({"/I"});

  // Unlike a damaged line, which is reported with exit code 0, a readable number without a record
  // ends the run with the code of the read error.
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_TRUE(ShowsLine(result.out, "Runtime error 100 at read " + fx.quick() +
                                        "/MSGCFG.DAT: read past the end of the file."))
      << result.out;
  EXPECT_EQ(SnapshotTree(dir.path()), before);
}

// The numbers lie just outside the 200 records, which count from 1: 0 and -1 below, 201 above.
INSTANTIATE_TEST_SUITE_P(Numbers, AreasListNoSuchRecordTest, ::testing::Values("0", "-1", "201"),
                         [](const auto& param_info) {
                           // A minus sign is not allowed in a test's name, so this value is
                           // spelled out.
                           return param_info.param == "-1" ? std::string("Minus1")
                                                           : "Board" + param_info.param;
                         });

// ---------------------------------------------------------------------------------------------
// AREAS.BBS missing: the operator decides.

const std::vector<std::string> kMissingListQuestion = {
    "                           No AREAS.BBS File Found",
    "                     This run will NOT Reindex AREAS.BBS",
    "",
    "       * WARNING * This Could Endanger ECHO Mail Integrity * WARNING *",
    "",
    "Would You Like To continue (Y/N)",
};

// Whether the directory holds the list under any spelling of upper and lower case.
bool HasAreasList(const Fixture& fx) {
  const std::vector<std::string> names = ListDir(fx.quick());
  return std::any_of(names.begin(), names.end(), [](std::string name) {
    // The lambda takes the name by value and so may change it. Characters pass as unsigned char
    // because std::tolower is undefined for negative values other than EOF.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return name == "areas.bbs";
  });
}

class AreasListMissingContinueTest : public ::testing::TestWithParam<std::string> {};

// "x" is a key the question does not take: it rings the bell, which plain output does not show.
TEST_P(AreasListMissingContinueTest, ImportsWithoutTheList) {
  TempDir dir;
  Fixture fx(dir);
  const std::vector<std::string> names = Boards({{2, "Bee"}, {3, "Cee"}});
  fx.WriteBasic(names);

  const RunResult result = fx.Run({"/C"}, WithStdin(GetParam()));

  EXPECT_EQ(result.exit_code, 0);
  std::vector<std::string> dialogue = kMissingListQuestion;
  // The answer's line must follow the question directly, so neither the key pressed nor a refused
  // key before it may add a line.
  dialogue.push_back("Continuing Without Areas.bbs Support At Operators Request!");
  EXPECT_TRUE(ShowsLines(result.out, dialogue));
  EXPECT_TRUE(ShowsLine(result.out, "QuickBBS Message Base Is Ready For Use!")) << result.out;
  // This line belongs to the rewrite of the list, which must not start when there is none.
  EXPECT_FALSE(ShowsLine(result.out, "Mapping Memory")) << result.out;
  // The rest of the import is done in full: Bee and Cee move to the first two records.
  EXPECT_EQ(ReadFile(fx.QuickFile("MSGCFG.DAT")), RebuiltAreaFile(names));
  // Going on without the list must not create one either.
  EXPECT_FALSE(HasAreasList(fx));
}

INSTANTIATE_TEST_SUITE_P(Keys, AreasListMissingContinueTest, ::testing::Values("Y", "y", "xY"),
                         [](const auto& param_info) {
                           // Keeps the names for Y and y from differing in case alone.
                           return param_info.param == "y" ? std::string("LowerY")
                                                          : param_info.param;
                         });

class AreasListMissingHaltTest : public ::testing::TestWithParam<std::string> {};

// An empty input ends at once, which counts as N.
TEST_P(AreasListMissingHaltTest, HaltsWithNothingChanged) {
  TempDir dir;
  Fixture fx(dir);
  fx.WriteBasic(Boards({{2, "Bee"}, {3, "Cee"}}));
  // Gives /I the exported files to work from, and puts them into the snapshot that the halted run
  // must leave as it is.
  ASSERT_EQ(fx.Run({"/O"}).exit_code, 0);
  const auto before = SnapshotTree(dir.path());

  const RunResult result = fx.Run({"/I"}, WithStdin(GetParam()));

  // Halting on request is a normal end and not an error, so the dialogue has to tell it from a
  // finished import.
  EXPECT_EQ(result.exit_code, 0);
  std::vector<std::string> dialogue = kMissingListQuestion;
  dialogue.push_back("Program Halted At Operator Request!");
  EXPECT_TRUE(ShowsLines(result.out, dialogue));
  EXPECT_EQ(SnapshotTree(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Keys, AreasListMissingHaltTest, ::testing::Values("N", "n", "xN", ""),
                         [](const auto& param_info) {
                           // A test's name suffix may not be empty, so the case without input gets
                           // a name of its own.
                           if (param_info.param.empty()) return std::string("EndOfInput");
                           return param_info.param == "n" ? std::string("LowerN")
                                                          : param_info.param;
                         });

}  // namespace
}  // namespace brdshufl::e2e
