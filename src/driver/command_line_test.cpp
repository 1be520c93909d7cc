/*
 * Tests how arguments become an outcome and modes, and what the usage and version texts put on the
 * screen before they end the run. A table of command lines covers the parser, and a sweep over the
 * switch table and the character codes 1 to 255 holds the parser and the table together. The
 * screen tests run a Console on a captured screen with an empty keyboard script. ShowUsage and
 * ShowVersion leave by throwing Halt, so these tests catch it and check what it carries.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/manual_path.h"
#include "host/capture_screen.h"
#include "host/keyboard.h"
#include "host/run_end.h"

namespace brdshufl {
namespace {

using Outcome = enum ParsedSwitch::Outcome;

// One command line, without the program name, and what it must parse to. For an outcome other than
// kModes the modes are expected to be all off.
struct SwitchCase {
  std::vector<std::string> args;
  Outcome outcome;
  ModeFlags modes;  // export, import, list, compress
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << "args:";
  // The brackets make empty and blank arguments visible: an empty one and one of two blanks print
  // as [] [  ].
  for (const std::string& arg : c.args) *os << " [" << arg << "]";
}

class ParseSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(ParseSwitchTest, SetsOutcomeAndModes) {
  const SwitchCase& c = GetParam();
  const ParsedSwitch parsed = ParseSwitch(c.args);
  EXPECT_EQ(parsed.Outcome, c.outcome);
  // The flags are compared one by one, so a failure names the flag; a flag added to ModeFlags
  // needs a line of its own here.
  EXPECT_EQ(parsed.Modes.ExportRequested, c.modes.ExportRequested);
  EXPECT_EQ(parsed.Modes.ImportRequested, c.modes.ImportRequested);
  EXPECT_EQ(parsed.Modes.ListRequested, c.modes.ListRequested);
  EXPECT_EQ(parsed.Modes.CompressRequested, c.modes.CompressRequested);
  EXPECT_EQ(parsed.Modes.UndoRequested, c.modes.UndoRequested);
  EXPECT_EQ(parsed.Modes.PreviewRequested, c.modes.PreviewRequested);
  EXPECT_EQ(parsed.Modes.VerifyRequested, c.modes.VerifyRequested);
}

constexpr ModeFlags kNone{};
// These constants are filled by position, so they depend on the order of the fields in ModeFlags;
// flags left off the end keep their defaults.
constexpr ModeFlags kList{false, false, true, false};
constexpr ModeFlags kExport{true, false, false, false};
constexpr ModeFlags kImport{false, true, false, false};
// /C asks for the export and the import together. The compress flag on top makes RunExport leave
// out the editing hint and not commit its MSGCFG.OLD.
constexpr ModeFlags kCompress{true, true, false, true};
constexpr ModeFlags kUndo{false, false, false, false, true};
constexpr ModeFlags kPreview{false, false, false, false, false, true};
constexpr ModeFlags kVerify{false, false, false, false, false, false, true};

// Words are split inside arguments too, so "/L x" as one argument parses like "/L" and "x" as two,
// and a blank argument before "\t/o" is passed over. The cases carry no names of their own, so the
// arguments that PrintTo shows are what identify a failing one.
INSTANTIATE_TEST_SUITE_P(
    Switches, ParseSwitchTest,
    ::testing::Values(
        SwitchCase{{}, Outcome::kNoArgument, kNone},
        SwitchCase{{"", "  ", "\t"}, Outcome::kNoArgument, kNone},
        SwitchCase{{"/L"}, Outcome::kModes, kList}, SwitchCase{{"/l"}, Outcome::kModes, kList},
        SwitchCase{{"/O"}, Outcome::kModes, kExport}, SwitchCase{{"/o"}, Outcome::kModes, kExport},
        SwitchCase{{"/I"}, Outcome::kModes, kImport}, SwitchCase{{"/i"}, Outcome::kModes, kImport},
        SwitchCase{{"/C"}, Outcome::kModes, kCompress},
        SwitchCase{{"/c"}, Outcome::kModes, kCompress}, SwitchCase{{"/U"}, Outcome::kModes, kUndo},
        SwitchCase{{"/u"}, Outcome::kModes, kUndo}, SwitchCase{{"/P"}, Outcome::kModes, kPreview},
        SwitchCase{{"/p"}, Outcome::kModes, kPreview}, SwitchCase{{"/V"}, Outcome::kModes, kVerify},
        SwitchCase{{"/v"}, Outcome::kModes, kVerify},
        // Only the first word of the command line counts.
        SwitchCase{{"/L", "extra", "words"}, Outcome::kModes, kList},
        SwitchCase{{"/L", "/O"}, Outcome::kModes, kList},
        SwitchCase{{"/L x"}, Outcome::kModes, kList}, SwitchCase{{"/L\tx"}, Outcome::kModes, kList},
        SwitchCase{{"  ", "\t/o"}, Outcome::kModes, kExport},
        SwitchCase{{"/x"}, Outcome::kUsage, kNone}, SwitchCase{{"/ci"}, Outcome::kUsage, kNone},
        SwitchCase{{"/"}, Outcome::kUsage, kNone}, SwitchCase{{"-c"}, Outcome::kUsage, kNone},
        SwitchCase{{"c"}, Outcome::kUsage, kNone}, SwitchCase{{"/CX"}, Outcome::kUsage, kNone},
        SwitchCase{{"/Lx"}, Outcome::kUsage, kNone}, SwitchCase{{"//"}, Outcome::kUsage, kNone},
        SwitchCase{{"x /L"}, Outcome::kUsage, kNone},
        // The help words and --version, exactly as written and only as the first word.
        SwitchCase{{"--help"}, Outcome::kHelp, kNone}, SwitchCase{{"-h"}, Outcome::kHelp, kNone},
        SwitchCase{{"/?"}, Outcome::kHelp, kNone},
        SwitchCase{{" --help /L"}, Outcome::kHelp, kNone},
        SwitchCase{{"--version"}, Outcome::kVersion, kNone},
        SwitchCase{{"--version", "/C"}, Outcome::kVersion, kNone},
        SwitchCase{{"/L", "--help"}, Outcome::kModes, kList},
        SwitchCase{{"--HELP"}, Outcome::kUsage, kNone}, SwitchCase{{"-H"}, Outcome::kUsage, kNone},
        SwitchCase{{"--help=all"}, Outcome::kUsage, kNone},
        SwitchCase{{"--versions"}, Outcome::kUsage, kNone},
        SwitchCase{{"-v"}, Outcome::kUsage, kNone}, SwitchCase{{"/??"}, Outcome::kUsage, kNone}));

// Each row of the table is its letter after "/", in either case, and nothing else is.
TEST(ParseSwitchTest, TakesTheLetterOfEveryRowInEitherCase) {
  for (const Switch& row : Switches()) {
    // The sum gives the small letter of a capital, 'L' to 'l', and so relies on Letter being a
    // capital from A to Z.
    for (const char letter : {row.Letter, static_cast<char>(row.Letter - 'A' + 'a')}) {
      const std::vector<std::string> args{std::string{'/', letter}};
      SCOPED_TRACE(args[0]);
      const ParsedSwitch parsed = ParseSwitch(args);
      EXPECT_EQ(parsed.Outcome, Outcome::kModes);
      // Compares addresses: Row must point at the entry of the table itself, not at a copy.
      EXPECT_EQ(parsed.Row, &row);
      EXPECT_EQ(FindSwitch(letter), &row);
    }
  }
  for (int c = 1; c < 256; ++c) {
    const char letter = static_cast<char>(c);
    // "/?" is left out because it asks for help. A blank or a tab stays in: the first word is then
    // "/" alone, which must give the usage outcome as well.
    if (FindSwitch(letter) != nullptr || letter == '?') continue;
    const std::vector<std::string> args{std::string{'/', letter}};
    EXPECT_EQ(ParseSwitch(args).Outcome, Outcome::kUsage) << "character " << c;
    EXPECT_EQ(ParseSwitch(args).Row, &NotASwitch()) << "character " << c;
  }
}

// Spelled out here instead of being built from Switches(), so a change to a usage line in the
// table has to be repeated here.
constexpr const char* kUsageLines[] = {
    "Proper Command Line Switches For BRDSHUFL Are:",
    "           /L To List Current Contents OF MSGCFG.DAT",
    "",
    "           /C To Do Compress Of MSGCFG.DAT Writing Unused",
    "              Areas To The Bottom Of The List",
    "",
    "           /O To Create Files Neccessary To Allow ReArranging",
    "              Of MSGCFG.DAT By Editing MSGCFG.IDX",
    "",
    "           /I To Compress MSGCFG.DAT With New Area Formats",
    "           /U To Undo The Last Import, Putting Back Every File It Changed",
    "           /P To Preview What /I Would Change, Changing Nothing",
    "           /V To Check The Installation And List Every Inconsistency",
    "",
    "Please Read File BRDSHUFL.DOC For Complete Information",
    "",
    "Program Aborting!",
};

// The usage text fills the 25 rows of the screen and scrolls it by one: the banner's blank
// first row goes.
TEST(ShowUsageTest, ShowsBannerOneBellAndTheUsageTextThenHaltsWithZero) {
  host::CaptureScreen screen;
  host::ScriptedKeyboard keyboard("");
  Console console(screen, keyboard);
  console.Write("left over from before");

  // Stays -1 unless a Halt is caught, so the check for 0 cannot pass by default.
  int code = -1;
  try {
    ShowUsage(console, UsageReason::kAskedFor);
  } catch (const Halt& halt) {
    code = halt.Code;
  }
  EXPECT_EQ(code, 0);

  std::vector<std::string> lines(std::begin(kUsageLines), std::end(kUsageLines));
  lines.push_back("QUICK Names The QuickBBS Directory: QUICK=/srv/bbs/qbbs Or QUICK=C:\\QBBS");
  lines.push_back("DOSDRIVE_X Maps Drive X: To A Host Directory: DOSDRIVE_C=/srv/dosc");
  // The test program was not installed: the manual of the source tree.
  lines.push_back("BRDSHUFL.DOC Is " + std::string(kSourceManual));
  EXPECT_EQ(screen.bells(), 1);
  EXPECT_EQ(screen.RowText(1), "BRDSHUFL V 2.00");
  // The transcript keeps what has left the screen, and also the blank after 2.00 that the row
  // check above does not show.
  std::string expected = "left over from before\nBRDSHUFL V 2.00 \n\n\n\n\a";
  for (size_t i = 0; i < lines.size(); ++i) {
    // The 17 fixed lines and the 3 added ones make 20. They start on row 6 and the last line end
    // scrolls the screen by one, which leaves them on rows 5 to 24 and the cursor on row 25.
    const int row = 5 + static_cast<int>(i);
    EXPECT_EQ(screen.RowText(row), lines[i]) << "row " << row;
    EXPECT_EQ(screen.ColourAt(1, row), kNormalColour) << "row " << row;
    expected += lines[i];
    expected += '\n';
  }
  // The bell comes after the banner, and nothing follows the last line.
  EXPECT_EQ(screen.transcript(), expected);
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.column(), 1);
}

// A word that is not a switch leaves the operator's work undone; the usage text asked for does
// not.
TEST(ShowUsageTest, HaltsAsNotDoneOnlyForAWordThatIsNotASwitch) {
  for (const auto& [reason, kind] : {std::pair{UsageReason::kAskedFor, HaltKind::kDone},
                                     std::pair{UsageReason::kNotASwitch, HaltKind::kNotDone}}) {
    host::CaptureScreen screen;
    host::ScriptedKeyboard keyboard("");
    Console console(screen, keyboard);
    try {
      ShowUsage(console, reason);
    } catch (const Halt& halt) {
      // The exit code is 0 for both reasons, so Kind is what tells them apart.
      EXPECT_EQ(halt.Code, 0);
      EXPECT_EQ(halt.Kind, kind);
    }
  }
}

TEST(ShowVersionTest, WritesTheVersionLineBelowWhatTheScreenShowsThenHaltsWithZero) {
  host::CaptureScreen screen;
  host::ScriptedKeyboard keyboard("");
  Console console(screen, keyboard);
  console.WriteLine("left over from before");

  int code = -1;
  try {
    ShowVersion(console);
  } catch (const Halt& halt) {
    code = halt.Code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(screen.transcript(), "left over from before\nBRDSHUFL V 2.00\n");
  // Unlike the usage text, the version is written without the banner, which would have taken this
  // line off the screen, and without a bell.
  EXPECT_EQ(screen.RowText(1), "left over from before");
  EXPECT_EQ(screen.bells(), 0);
}

}  // namespace
}  // namespace brdshufl
