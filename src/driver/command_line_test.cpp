/*
 * Checks how command lines are classified and what the two requests that end a run put on the
 * screen. Parsing is driven by a table of argument lists with the outcome and flags expected of
 * each. The screen tests run ShowUsage and ShowVersion against a captured screen, catch the Halt
 * they throw, and compare the rows, the bells and the full transcript.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/capture_screen.h"
#include "host/keyboard.h"
#include "host/run_end.h"

namespace brdshufl {
namespace {

using Outcome = ParsedSwitch::Outcome;

// One command line with its expected result. The arguments are kept as separate strings because
// the parser has to handle blank arguments and arguments that contain blanks.
struct SwitchCase {
  std::vector<std::string> args;
  Outcome outcome;
  ModeFlags modes;  // export, import, list, compress
};

// The brackets make empty and blank arguments visible in a failure message.
void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << "args:";
  for (const std::string& arg : c.args) *os << " [" << arg << "]";
}

class ParseSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(ParseSwitchTest, SetsOutcomeAndModes) {
  const SwitchCase& c = GetParam();
  const ParsedSwitch parsed = ParseSwitch(c.args);
  EXPECT_EQ(parsed.outcome, c.outcome);
  // The flags are compared one by one, so a failure names the flag that differs, and a flag set in
  // addition to the right one is noticed as well. A new flag in ModeFlags needs its own line here.
  EXPECT_EQ(parsed.modes.ExportRequested, c.modes.ExportRequested);
  EXPECT_EQ(parsed.modes.ImportRequested, c.modes.ImportRequested);
  EXPECT_EQ(parsed.modes.ListRequested, c.modes.ListRequested);
  EXPECT_EQ(parsed.modes.CompressRequested, c.modes.CompressRequested);
  EXPECT_EQ(parsed.modes.UndoRequested, c.modes.UndoRequested);
  EXPECT_EQ(parsed.modes.PreviewRequested, c.modes.PreviewRequested);
  EXPECT_EQ(parsed.modes.VerifyRequested, c.modes.VerifyRequested);
}

// Also expected with each outcome other than kModes: a refused word must leave no flag set.
constexpr ModeFlags kNone{};
// The values follow the declaration order of ModeFlags: export, import, list, compress, undo,
// preview, verify. Since all are bool, reordering the members would still compile but change what
// these constants mean.
constexpr ModeFlags kList{false, false, true, false};
constexpr ModeFlags kExport{true, false, false, false};
constexpr ModeFlags kImport{false, true, false, false};
// /C must set export and import besides its own flag.
constexpr ModeFlags kCompress{true, true, false, true};
constexpr ModeFlags kUndo{false, false, false, false, true};
constexpr ModeFlags kPreview{false, false, false, false, false, true};
constexpr ModeFlags kVerify{false, false, false, false, false, false, true};

// Both letter cases of each switch are listed. "/L x" is a single argument whose first word
// counts, whereas "x /L" fails because the switch comes second. "/ci", "/CX" and "/Lx" show that
// letters cannot be combined or followed by more text.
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

// A second copy of the text, since the one in command_line.cpp is local to that file. A change of
// wording or spelling has to be made in both.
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

TEST(ShowUsageTest, ShowsBannerOneBellAndTheUsageTextThenHaltsWithZero) {
  host::CaptureScreen screen;
  host::ScriptedKeyboard keyboard("");
  Console console(screen, keyboard);
  // Text that the banner must clear from the screen: row 1 is expected to be empty afterwards,
  // while the transcript still begins with it.
  console.Write("left over from before");

  // Stays -1 if no Halt arrives, so a plain return would fail the check for 0.
  int code = -1;
  try {
    ShowUsage(console);
  } catch (const Halt& halt) {
    code = halt.code;
  }
  EXPECT_EQ(code, 0);

  EXPECT_EQ(screen.bells(), 1);
  EXPECT_EQ(screen.RowText(1), "");
  EXPECT_EQ(screen.RowText(2), "BRDSHUFL V 2.00");
  // The banner leaves a blank after the version, then four line ends and the bell.
  std::string expected = "left over from before\nBRDSHUFL V 2.00 \n\n\n\n\a";
  const int lines = static_cast<int>(std::size(kUsageLines));
  for (int i = 0; i < lines; ++i) {
    // The banner stands on row 2 and four line ends follow it, so the usage text begins on row 6.
    const int row = 6 + i;
    EXPECT_EQ(screen.RowText(row), kUsageLines[i]) << "row " << row;
    EXPECT_EQ(screen.ColourAt(1, row), kNormalColour) << "row " << row;
    expected += kUsageLines[i];
    expected += '\n';
  }
  // The bell comes after the banner, and nothing follows the last line.
  EXPECT_EQ(screen.transcript(), expected);
  // The 17 lines fill rows 6 to 22, which leaves the cursor at the start of row 23.
  EXPECT_EQ(screen.row(), 6 + lines);
  EXPECT_EQ(screen.column(), 1);
}

// Unlike the usage text, the version must not clear the screen or ring the bell: the earlier line
// stays on row 1.
TEST(ShowVersionTest, WritesTheVersionLineBelowWhatTheScreenShowsThenHaltsWithZero) {
  host::CaptureScreen screen;
  host::ScriptedKeyboard keyboard("");
  Console console(screen, keyboard);
  // WriteLine ends the row, so the version line begins on a row of its own.
  console.WriteLine("left over from before");

  int code = -1;
  try {
    ShowVersion(console);
  } catch (const Halt& halt) {
    code = halt.code;
  }
  EXPECT_EQ(code, 0);
  // The version line has no blank at its end, unlike the banner in the usage test.
  EXPECT_EQ(screen.transcript(), "left over from before\nBRDSHUFL V 2.00\n");
  EXPECT_EQ(screen.RowText(1), "left over from before");
  EXPECT_EQ(screen.bells(), 0);
}

}  // namespace
}  // namespace brdshufl
