/*
 * Checks the reading of AREAS.BBS in stages: classifying one line, splitting a numbered line,
 * sorting entries, and then the whole load. The load tests work on real files in a temporary
 * directory, with an in-memory screen and scripted keys in place of the console. The fixture's
 * Load turns a Halt into a return value but lets a RunError through, so a test can tell an
 * operator's halt from a failed read. A test has to write its areas file before it calls Load; the
 * tests of the missing file just leave that out.
 */
#include "echolist/areas_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "core/area_config.h"
#include "host/capture_screen.h"
#include "host/keyboard.h"
#include "host/run_end.h"

namespace brdshufl {
namespace {

namespace fs = std::filesystem;

struct ClassCase {
  const char* line;
  AreasLineClass line_class;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ClassCase. Without it a failing parameter would be shown as raw bytes.
void PrintTo(const ClassCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class ClassifyAreasLineTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ClassifyAreasLineTest, ClassifiesByTheFirstCharacter) {
  EXPECT_EQ(ClassifyAreasLine(GetParam().line), GetParam().line_class)
      << '"' << GetParam().line << '"';
}

// kNumbered is what remains when no other class fits, so it does not promise a readable number:
// "#" and "My BBS ! Sysop" land there too. A tab is not a blank here, which makes "\t12 TAG"
// numbered while " 12 TAG" is blank-led. The P counts in either letter case.
INSTANTIATE_TEST_SUITE_P(Lines, ClassifyAreasLineTest,
                         ::testing::Values(ClassCase{"", AreasLineClass::kBlankLed},
                                           ClassCase{" ", AreasLineClass::kBlankLed},
                                           ClassCase{" 12 TAG", AreasLineClass::kBlankLed},
                                           ClassCase{"P TAG 1:2/3", AreasLineClass::kPassThrough},
                                           ClassCase{"passthru", AreasLineClass::kPassThrough},
                                           ClassCase{"; a comment", AreasLineClass::kComment},
                                           ClassCase{";", AreasLineClass::kComment},
                                           ClassCase{"12 TAG", AreasLineClass::kNumbered},
                                           ClassCase{"My BBS ! Sysop", AreasLineClass::kNumbered},
                                           ClassCase{"\t12 TAG", AreasLineClass::kNumbered},
                                           ClassCase{"#", AreasLineClass::kNumbered}));

// For a line that does not parse, old_number and remainder are placeholders: the test returns
// before it compares them.
struct ParseCase {
  const char* line;
  std::optional<int32_t> number;  // nullopt: the line does not parse
  const char* old_number;
  const char* remainder;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class ParseNumberedLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumberedLineTest, SplitsNumberAndRemainder) {
  const ParseCase& c = GetParam();
  const std::optional<NumberedAreasLine> parsed = ParseNumberedLine(c.line);
  // Has to be fatal and come first: once both sides agree, the return below takes the rejected
  // lines out, and both optionals can be dereferenced.
  ASSERT_EQ(parsed.has_value(), c.number.has_value()) << '"' << c.line << '"';
  if (!parsed) return;
  EXPECT_EQ(parsed->Number, *c.number);
  EXPECT_EQ(parsed->OldNumber, c.old_number);
  EXPECT_EQ(parsed->Remainder, c.remainder);
}

// The old number keeps its spelling, so "007" gives 7 and "007", and "$A" is read as hexadecimal
// 10. The whole run of blanks after the number goes, but later ones stay: "5    A  B" leaves "A
// B", and "200 TAG " keeps its last blank. Rejected are a number of four digits, one with no blank
// after it (a tab does not count as one), and a "$" without digits.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseNumberedLineTest,
    ::testing::Values(
        ParseCase{"12 SOME.TAG LINK1 LINK2", 12, "12", "SOME.TAG LINK1 LINK2"},
        ParseCase{"007 X", 7, "007", "X"}, ParseCase{"5    A  B", 5, "5", "A  B"},
        ParseCase{"5 ", 5, "5", ""}, ParseCase{"5     ", 5, "5", ""},
        ParseCase{"200 TAG ", 200, "200", "TAG "}, ParseCase{"$A X", 10, "$A", "X"},
        ParseCase{"-1 X", -1, "-1", "X"}, ParseCase{"+5 X", 5, "+5", "X"},
        ParseCase{"1234 X", std::nullopt, "", ""}, ParseCase{"12", std::nullopt, "", ""},
        ParseCase{"ABC X", std::nullopt, "", ""}, ParseCase{"1x X", std::nullopt, "", ""},
        ParseCase{"My BBS ! Sysop", std::nullopt, "", ""},
        ParseCase{"12\tTAG", std::nullopt, "", ""}, ParseCase{"$ X", std::nullopt, "", ""}));

// Sets just the sort key and a remainder, which serves as a label to follow each entry through the
// sort.
std::vector<AreasEntry> Entries(std::initializer_list<std::pair<int, const char*>> list) {
  std::vector<AreasEntry> entries;
  for (const auto& [number, remainder] : list) {
    AreasEntry entry;
    entry.NewNumber = number;
    entry.Remainder = remainder;
    entries.push_back(entry);
  }
  return entries;
}

std::vector<std::string> Remainders(const std::vector<AreasEntry>& entries) {
  std::vector<std::string> remainders;
  for (const AreasEntry& entry : entries) remainders.push_back(entry.Remainder);
  return remainders;
}

// Comparing the numbers as text would put 10 and 100 before 9. The three nines and the two zeros
// have distinct labels, so a sort that is not stable shows up. Entries numbered 0 come first.
TEST(SortAreasEntriesTest, SortsNumericallyAndKeepsTheOrderOfEqualNumbers) {
  std::vector<AreasEntry> entries = Entries({{10, "ten"},
                                             {9, "nine first"},
                                             {0, "not found"},
                                             {9, "nine second"},
                                             {100, "hundred"},
                                             {1, "one"},
                                             {9, "nine third"},
                                             {0, "not found either"}});
  SortAreasEntries(entries);
  EXPECT_EQ(Remainders(entries),
            (std::vector<std::string>{"not found", "not found either", "one", "nine first",
                                      "nine second", "nine third", "ten", "hundred"}));
  // Two zeros, the one and three nines fill places 0 to 5, so "ten" is at 6. This shows that the
  // number moved together with its remainder.
  EXPECT_EQ(entries[6].NewNumber, 10);
}

TEST(SortAreasEntriesTest, NoEntriesAndOneEntryAreLeftAsTheyAre) {
  std::vector<AreasEntry> none;
  SortAreasEntries(none);
  EXPECT_TRUE(none.empty());
  std::vector<AreasEntry> one = Entries({{3, "only"}});
  SortAreasEntries(one);
  EXPECT_EQ(Remainders(one), std::vector<std::string>{"only"});
}

// AREAS.BBS and a three-record MSGCFG.DAT (boards "Alpha", "Bravo" and an empty slot) in a
// fresh directory, read on a screen that shows a banner, the import's four progress lines and
// an empty line, and a filler on every row below, so that clearing shows.
class AreasListTest : public ::testing::Test {
 protected:
  // An area's number is the place of its record counted from 1: Alpha is 1, Bravo is 2 and the
  // empty slot is 3. The stream closes as the function ends, so the records are on disk before a
  // test opens them.
  void SetUp() override {
    std::ofstream out(dir_ + "/msgcfg.dat", std::ios::binary);
    for (const char* name : {"Alpha", "Bravo", ""}) {
      AreaConfigRecord record;
      record.SetName(name);
      out.write(reinterpret_cast<const char*>(record.Bytes.data()), AreaConfigRecord::kSize);
    }
    // Has to be set before the two paths below, which are joined from it.
    inst_.QuickDir = {dir_ + "/", 0};
    inst_.AreasFile = inst_.QuickDir.Join("areas.bbs");
    inst_.MsgCfgFile = inst_.QuickDir.Join("msgcfg.dat");
  }

  // Binary mode keeps the line ends just as the test spells them. The temporary stream closes at
  // the end of the statement, and a further call replaces the earlier contents, which the looping
  // tests rely on.
  void WriteAreasFile(const std::string& bytes) const {
    std::ofstream(inst_.AreasFile.Text, std::ios::binary) << bytes;
  }

  // Runs LoadAreasList with the keys of `keyboard`; the halt code, or -1 when it returns.
  int Load(host::CaptureScreen& screen, host::ScriptedKeyboard& keyboard,
           std::optional<AreasList>& result) {
    Console console(screen, keyboard);
    console.ShowBanner();
    // A filler is at most 69 characters long, so it stays on its own row and does not wrap at
    // column 80.
    for (int row = 6; row <= 24; ++row) {
      console.MoveTo(1, row);
      console.Write("filler " + std::to_string(row) + std::string(60, '.'));
    }
    console.MoveTo(1, 11);
    auto config = host::RecordFile::Open(inst_.MsgCfgFile, AreaConfigRecord::kSize);
    // On a Halt the assignment does not happen, so `result` keeps what the caller put in it.
    try {
      result = LoadAreasList(console, inst_, config);
    } catch (const Halt& halt) {
      return halt.Code;
    }
    return -1;
  }

  // Has to be declared before dir_, whose initialiser calls path() on it: members are initialised
  // in the order of their declaration.
  test_support::TempDir temp_;
  std::string dir_ = temp_.path();
  Installation inst_;
};

TEST_F(AreasListTest, FirstPassGroupsTheLinesAndBindsEachNumberToItsAreaName) {
  // One line ends in a bare "\n" and the last has no line end at all; both still have to come out
  // as lines of their own.
  WriteAreasFile(
      "; head\r\nMy BBS ! Sysop\r\n\r\n2    TAG.B  link\r\nP pass\r\n 1 blank-led\r\n"
      "1 TAG.A\nPlater\r\n03 EMPTY.SLOT\r\n; tail");
  host::CaptureScreen screen;
  host::ScriptedKeyboard keyboard("");
  std::optional<AreasList> list;
  ASSERT_EQ(Load(screen, keyboard, list), -1);
  ASSERT_TRUE(list.has_value());

  // Empty and blank-led lines are kept together with the comments, in file order, even when they
  // stand after the origin line or between entries.
  EXPECT_EQ(list->CommentLines, (std::vector<std::string>{"; head", "", " 1 blank-led", "; tail"}));
  EXPECT_EQ(list->OriginLine, std::optional<std::string>("My BBS ! Sysop"));
  EXPECT_EQ(list->PassLines, (std::vector<std::string>{"P pass", "Plater"}));
  ASSERT_EQ(list->AreasEntries.size(), 3u);
  const AreasEntry& b = list->AreasEntries[0];
  EXPECT_EQ(b.OldNumber, "2");
  // The load leaves the new number at 0; the area name comes from the old number, so 2 gives the
  // second record although this entry is first in the file.
  EXPECT_EQ(b.NewNumber, 0);
  EXPECT_EQ(b.AreaName, "Bravo");
  EXPECT_EQ(b.Remainder, "TAG.B  link");
  EXPECT_EQ(list->AreasEntries[1].AreaName, "Alpha");
  EXPECT_EQ(list->AreasEntries[2].OldNumber, "03");
  // Record 3 exists but has an empty name, which is accepted and gives an empty area name.
  EXPECT_EQ(list->AreasEntries[2].AreaName, "");
  EXPECT_EQ(screen.bells(), 0);
}

TEST_F(AreasListTest, OnlyTheFirstLineAfterTheCommentsCanBeTheOriginLine) {
  struct Case {
    const char* file;
    std::optional<std::string> origin;
    size_t entries;
    size_t pass_lines;
  };
  // An exclamation mark alone does not make an origin line: "2 TAG ! odd" has a readable number
  // and stays an entry, and a line led by P stays a pass-through line, even where it is first.
  for (const Case& c :
       {Case{"; c\r\nPacific BBS ! Sysop\r\n1 TAG\r\n", "Pacific BBS ! Sysop", 1, 0},
        Case{"2 TAG ! odd\r\n1 TAG\r\n", std::nullopt, 2, 0},
        Case{"1 TAG\r\nP BBS ! Sysop\r\n", std::nullopt, 1, 1},
        Case{"P pass\r\nP BBS ! Sysop\r\n", std::nullopt, 0, 2}}) {
    SCOPED_TRACE(c.file);
    WriteAreasFile(c.file);
    host::CaptureScreen screen;
    host::ScriptedKeyboard keyboard("");
    std::optional<AreasList> list;
    ASSERT_EQ(Load(screen, keyboard, list), -1);
    EXPECT_EQ(list->OriginLine, c.origin);
    EXPECT_EQ(list->AreasEntries.size(), c.entries);
    EXPECT_EQ(list->PassLines.size(), c.pass_lines);
  }
}

TEST_F(AreasListTest, UnreadableNumberIsReportedAndHalts) {
  // The first and last lines have the same form, but only the first can be the origin line; the
  // last is taken as a numbered line without a readable number.
  WriteAreasFile("My BBS ! Sysop\r\n1 TAG.A\r\nLater ! Not An Origin\r\n");
  host::CaptureScreen screen;
  host::ScriptedKeyboard keyboard("");
  std::optional<AreasList> list;
  EXPECT_EQ(Load(screen, keyboard, list), 0);

  // Looked up in the transcript because a bell leaves no trace in the cells of the screen.
  EXPECT_NE(screen.transcript().find("\aError Encountered In AREAS.BBS\n"), std::string::npos);
  const int row = screen.RowStartingWith("Offending Line Is: ");
  // RowStartingWith gives 0 when nothing matches, and 0 is not a valid row for the calls below.
  ASSERT_NE(row, 0);
  EXPECT_EQ(screen.RowText(row).substr(0, 40), "Offending Line Is: Later ! Not An Origin");
  EXPECT_EQ(screen.ColourAt(1, row), kNormalColour);
  // The label with its blank takes 19 columns, so column 20 holds the first character of the
  // quoted line.
  EXPECT_EQ(screen.ColourAt(20, row), kTitleColour);
  EXPECT_EQ(screen.RowText(row + 1).substr(0, 42), "Please Correct Error And Rerun BRDSHUFL /I");
  EXPECT_EQ(screen.ColourAt(1, row + 1), kNormalColour);
}

// With three records, 4 is the first number past the end, while 0 and -1 lie before the first
// record; all three end in the same run error, 100.
TEST_F(AreasListTest, NumberThatDesignatesNoRecordIsAReadPastTheEnd) {
  for (const char* line : {"0 TAG", "4 TAG", "-1 TAG"}) {
    SCOPED_TRACE(line);
    WriteAreasFile(std::string(line) + "\r\n");
    host::CaptureScreen screen;
    host::ScriptedKeyboard keyboard("");
    std::optional<AreasList> list;
    try {
      Load(screen, keyboard, list);
      ADD_FAILURE() << "expected RunError";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), 100);
      EXPECT_EQ(error.location(), "read " + inst_.MsgCfgFile.Text);
    }
  }
}

using MissingAreasListTest = AreasListTest;

TEST_F(MissingAreasListTest, YesClearsRowsNineToTwentyAndContinuesWithoutTheList) {
  for (const char* keys : {"Y", "y"}) {
    SCOPED_TRACE(keys);
    host::CaptureScreen screen;
    host::ScriptedKeyboard keyboard(keys);
    // Starts with a list in place, so that an empty result shows that Load cleared it.
    std::optional<AreasList> result = AreasList{};
    EXPECT_EQ(Load(screen, keyboard, result), -1);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(screen.bells(), 1);
    EXPECT_EQ(keyboard.keys_read(), 1u);

    // Rows 8 and 21 still hold their filler, which marks both edges of the cleared area.
    EXPECT_EQ(screen.RowText(8).substr(0, 8), "filler 8");
    EXPECT_EQ(screen.RowText(9), "");
    EXPECT_EQ(screen.RowText(10), "Continuing Without Areas.bbs Support At Operators Request!");
    for (int row = 11; row <= 20; ++row) EXPECT_EQ(screen.RowText(row), "") << "row " << row;
    EXPECT_EQ(screen.RowText(21).substr(0, 9), "filler 21");
    EXPECT_EQ(screen.row(), 11);
    EXPECT_EQ(screen.colour(), kTitleColour);
    EXPECT_FALSE(fs::exists(dir_ + "/areas.bbs"));
  }
}

TEST_F(MissingAreasListTest, WarnsAndAsksInItsColoursBeforeReadingAKey) {
  host::CaptureScreen screen;
  host::ScriptedKeyboard keyboard("y");
  std::optional<AreasList> result;
  Load(screen, keyboard, result);
  // The question was brought to the screen before its key was read.
  EXPECT_GE(screen.flushes(), 1);
  // The answer clears the dialogue from the rows, so its text can be checked only in the
  // transcript.
  const std::string& transcript = screen.transcript();
  const std::string dialogue =
      "\a\n"
      "                           No AREAS.BBS File Found\n"
      "                     This run will NOT Reindex AREAS.BBS\n"
      "\n"
      "       * WARNING * This Could Endanger ECHO Mail Integrity * WARNING *\n"
      "\n"
      "Would You Like To continue (Y/N)";
  EXPECT_NE(transcript.find(dialogue), std::string::npos) << transcript;
}

TEST_F(MissingAreasListTest, WarningLineAndQuestionHaveTheirColours) {
  host::CaptureScreen screen;
  // With no key to read, the load halts and leaves the dialogue on the screen, where its colours
  // can be checked.
  host::ScriptedKeyboard keyboard("");
  std::optional<AreasList> result;
  EXPECT_EQ(Load(screen, keyboard, result), 0);

  const int warning_row = screen.RowStartingWith("       * WARNING *");
  ASSERT_NE(warning_row, 0);
  // Seven blanks come first, so the left "* WARNING *" takes columns 8 to 18, the sentence 20 to
  // 58 and the right one 60 to 70.
  EXPECT_EQ(screen.ColourAt(8, warning_row), kWarningColour);
  EXPECT_EQ(screen.ColourAt(18, warning_row), kWarningColour);
  EXPECT_EQ(screen.ColourAt(20, warning_row), kTitleColour);
  EXPECT_EQ(screen.ColourAt(58, warning_row), kTitleColour);
  EXPECT_EQ(screen.ColourAt(60, warning_row), kWarningColour);
  EXPECT_EQ(screen.ColourAt(70, warning_row), kWarningColour);

  const int question_row = screen.RowStartingWith("Would You Like To continue (Y/N)");
  ASSERT_EQ(question_row, warning_row + 2);
  EXPECT_EQ(screen.ColourAt(1, question_row), kQuestionColour);
  EXPECT_EQ(screen.ColourAt(32, question_row), kQuestionColour);
}

TEST_F(MissingAreasListTest, OtherKeysBeepUntilAnAcceptedOne) {
  host::CaptureScreen screen;
  // The literal is split because a hexadecimal escape takes in every hex digit that follows:
  // unsplit, the "0" would become part of "\x1b".
  host::ScriptedKeyboard keyboard(
      "x\x1b"
      "0y");
  std::optional<AreasList> result = AreasList{};
  EXPECT_EQ(Load(screen, keyboard, result), -1);
  EXPECT_FALSE(result.has_value());
  // One bell comes with the warning and one with each of the three refused keys.
  EXPECT_EQ(screen.bells(), 4);
  EXPECT_EQ(keyboard.keys_read(), 4u);
  EXPECT_EQ(screen.RowText(10), "Continuing Without Areas.bbs Support At Operators Request!");
}

// AreasListTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class MissingAreasListHaltTest : public AreasListTest,
                                 public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingAreasListHaltTest, NoOrTheEndOfInputHaltsWithZero) {
  host::CaptureScreen screen;
  host::ScriptedKeyboard keyboard(GetParam());
  std::optional<AreasList> result;
  EXPECT_EQ(Load(screen, keyboard, result), 0);

  const int question_row = screen.RowStartingWith("Would You Like To continue (Y/N)");
  ASSERT_NE(question_row, 0);
  EXPECT_EQ(screen.RowText(question_row + 1).substr(0, 35), "Program Halted At Operator Request!");
  EXPECT_EQ(screen.ColourAt(1, question_row + 1), kTitleColour);
  EXPECT_FALSE(fs::exists(dir_ + "/areas.bbs"));
}

// The empty string is the end of input, and "xN" refuses one key before it halts.
INSTANTIATE_TEST_SUITE_P(Keys, MissingAreasListHaltTest, ::testing::Values("N", "n", "", "xN"));

}  // namespace
}  // namespace brdshufl
