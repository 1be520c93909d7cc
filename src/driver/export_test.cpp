/*
 * Runs the area export against a small MSGCFG.DAT in a temporary directory and checks what the
 * operator sees: text, colours, cursor position, bell and halt code. A test writes the
 * configuration first, since the export reads it from disk, then runs the export on a console that
 * draws on a captured screen. Failures of the file system are brought about by a fault plan, which
 * holds beyond the fixture and so is cleared after each test.
 */
#include "driver/export.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "core/area_config.h"
#include "host/capture_screen.h"
#include "host/file_seam.h"
#include "host/keyboard.h"
#include "host/run_end.h"

namespace brdshufl {
namespace {

namespace fs = std::filesystem;

constexpr int kStatusRow = 10;

// An installation whose QuickBBS directory is also the start directory: a fresh directory.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One directory serves as both QuickBBS and start directory, so MSGCFG.DAT and the work files
    // all lie side by side.
    inst_ = InstallationPaths({dir_ + "/", 0}, dir_);
    modes_.ExportRequested = true;
  }

  void TearDown() override { host::SetFaultPlan({}); }

  // Answers every variable with an empty string, so the environment of the machine has no say in
  // the result.
  const host::EnvLookup env_ = [](std::string_view) { return std::string(); };
  std::vector<std::string> closing_lines_;
  bool installation_changed_ = false;

  // Writes one record per name, so the name at index 0 is board 1, and an empty name makes an
  // unused slot. Opening the stream truncates the file: a second call replaces the earlier
  // configuration.
  void WriteConfig(const std::vector<std::string>& names) const {
    std::ofstream out(inst_.MsgCfgFile.Text, std::ios::binary);
    for (const std::string& name : names) {
      AreaConfigRecord record;
      record.SetName(name);
      out.write(reinterpret_cast<const char*>(record.Bytes.data()), AreaConfigRecord::kSize);
    }
  }

  // Runs the export; the halt code, or -1 when it returns.
  int Run() {
    // Only Halt is turned into a code; a RunError passes through to the caller, which
    // RunToStatusOfLastRecord relies on. -1 cannot be mistaken for the halt codes 0 and 100.
    try {
      RunExport(RunContext{console_, inst_, modes_, env_, host::RecordAccess::kReadWrite,
                           closing_lines_, installation_changed_});
    } catch (const Halt& halt) {
      return halt.Code;
    }
    return -1;
  }

  // Runs the export up to the point where it writes BRDSHUFL.NUM, after the last status line,
  // by making that file fail to be created.
  void RunToStatusOfLastRecord() {
    // A run that completes clears the status row, so it has to be cut short here for the last
    // record's line to be still on the screen.
    host::SetFaultPlan({1, ENOSPC, inst_.BrdShuflNumFile.Text, false});
    EXPECT_THROW(Run(), RunError);
  }

  // The order of these members matters: dir_ is taken from temp_, and console_ is built on screen_
  // and keyboard_, which must exist before it.
  test_support::TempDir temp_;
  std::string dir_ = temp_.path();
  Installation inst_;
  ModeFlags modes_;
  host::CaptureScreen screen_;
  host::ScriptedKeyboard keyboard_{""};
  Console console_{screen_, keyboard_};
};

// The label's blanks wipe columns 14 to 49; each name clears the rest of the row after it, so a
// longer name before it leaves no tail either.
TEST_F(ExportTest, StatusLineShowsTheAreaNameAtColumnFourteenOverThePreviousName) {
  // "Writing Out: " takes 13 columns, so a name starts at 14. The 36 characters of the first name
  // end at column 49, the last that the label's blanks wipe; the 66 of the second would reach
  // column 79, which only the clearing after the new name can remove.
  for (const std::string& previous :
       {std::string("A Name Of 36 Chars Ending At Col. 49"), "Long " + std::string(61, 'n')}) {
    SCOPED_TRACE(previous);
    WriteConfig({previous, "Short"});
    RunToStatusOfLastRecord();

    EXPECT_EQ(screen_.RowText(kStatusRow), "Writing Out: Short");
    EXPECT_EQ(screen_.ColourAt(1, kStatusRow), kTitleColour);
    EXPECT_EQ(screen_.ColourAt(14, kStatusRow), kTitleColour);
    // The cursor goes back to the start of the name; left after "Short" it would stand at column
    // 19.
    EXPECT_EQ(screen_.column(), 14);
    EXPECT_EQ(screen_.row(), kStatusRow);
  }
}

TEST_F(ExportTest, StatusLineOfAnEmptySlotSaysDeletingEmptyArea) {
  WriteConfig({"Some Area", ""});
  RunToStatusOfLastRecord();

  EXPECT_EQ(screen_.RowText(kStatusRow), "Deleting Empty Area!");
  EXPECT_EQ(screen_.ColourAt(1, kStatusRow), kTitleColour);
  // The text is 20 characters long, yet the cursor ends at column 14, as it does after a named
  // area.
  EXPECT_EQ(screen_.column(), 14);
  EXPECT_EQ(screen_.row(), kStatusRow);
}

TEST_F(ExportTest, ShowsItsStepsThenClearsTheStatusLineAndGivesTheEditingHint) {
  WriteConfig({"Alpha", "", "Gamma"});
  ASSERT_EQ(Run(), -1);

  EXPECT_EQ(screen_.RowText(2), "BRDSHUFL V 2.00");
  EXPECT_EQ(screen_.RowText(6), "\x16 Reading :  MSGCFG.DAT");
  EXPECT_EQ(screen_.RowText(7), "\x16 Creating:  MSGCFG.TMP");
  EXPECT_EQ(screen_.RowText(8), "\x16 Creating:  MSGCFG.IDX");
  EXPECT_EQ(screen_.ColourAt(1, 6), kNormalColour);
  EXPECT_EQ(screen_.RowText(kStatusRow), "");

  const int hint = screen_.RowStartingWith("Edit MSGCFG.IDX With Your Favorite Text Editor");
  // RowStartingWith gives 0 when no row matches, so this also fails when the hint is absent.
  ASSERT_GT(hint, kStatusRow);
  EXPECT_EQ(screen_.ColourAt(1, hint), kTitleColour);
  EXPECT_EQ(screen_.RowText(hint + 1),
            "And Then Re-Run with the /I switch to re create MSGCFG.DAT");
  EXPECT_EQ(screen_.ColourAt(1, hint + 1), kTitleColour);

  const std::string middle = "  Please DO NOT Change OR Delete The Area Names  ";
  const int warning = hint + 2;
  EXPECT_EQ(screen_.RowText(warning), "*WARNING*" + middle + "*WARNING*");
  // The first marker fills columns 1 to 9 and the 49 characters of the middle fill 10 to 58, so
  // the second marker runs from 59 to 67.
  const int second_marker = 10 + static_cast<int>(middle.size());
  for (int column = 1; column <= 9; ++column) {
    EXPECT_EQ(screen_.ColourAt(column, warning), kWarningColour) << column;
    EXPECT_EQ(screen_.ColourAt(second_marker + column - 1, warning), kWarningColour) << column;
  }
  // Columns 10 and 58 are the two ends of the middle text: the warning colour must stop exactly at
  // the markers.
  EXPECT_EQ(screen_.ColourAt(10, warning), kTitleColour);
  EXPECT_EQ(screen_.ColourAt(second_marker - 1, warning), kTitleColour);
  EXPECT_EQ(screen_.RowText(warning + 1),
            "BRDSHUFL /P Shows What The Import Will Change, Before BRDSHUFL /I Does It");
  EXPECT_EQ(screen_.ColourAt(1, warning + 1), kTitleColour);
}

TEST_F(ExportTest, CompressLeavesOutTheEditingHint) {
  // These are set on top of ExportRequested from SetUp; the import itself is not run here.
  modes_.ImportRequested = modes_.CompressRequested = true;
  WriteConfig({"Alpha", "", "Gamma"});
  ASSERT_EQ(Run(), -1);

  EXPECT_EQ(screen_.transcript().find("Edit MSGCFG.IDX"), std::string::npos);
  EXPECT_EQ(screen_.transcript().find("*WARNING*"), std::string::npos);
  EXPECT_EQ(screen_.RowText(kStatusRow), "");
  EXPECT_EQ(screen_.RowText(kStatusRow + 1), "");
}

TEST_F(ExportTest, ConfigThatDoesNotOpenHaltsWithHundredAfterTheBellCharacter) {
  // No configuration is written first, so MSGCFG.DAT does not exist in the fresh directory.
  EXPECT_EQ(Run(), 100);
  EXPECT_EQ(screen_.transcript(),
            "\nBRDSHUFL V 2.00 \n\n\n\n"
            "\aError Opening MSGCFG.DAT \nPlease Correct Errors And Rerun\n");
}

TEST_F(ExportTest, WorkFileThatCannotBeCreatedBeepsAndHaltsWithZero) {
  WriteConfig({"Alpha"});
  for (const host::HostPath& file :
       {inst_.MsgCfgTmpFile, inst_.MsgCfgOldFile, inst_.MsgCfgIdxFile}) {
    SCOPED_TRACE(file.Text);
    // The transcript is compared as a whole, so each file needs a screen of its own; Run() would
    // draw on the fixture's.
    host::CaptureScreen screen;
    Console console(screen, keyboard_);
    host::SetFaultPlan({1, EACCES, "create " + file.Text, false});
    // Starts at -1 so that an export that returns without halting does not pass for exit code 0.
    int code = -1;
    try {
      RunExport(RunContext{console, inst_, modes_, env_, host::RecordAccess::kReadWrite,
                           closing_lines_, installation_changed_});
    } catch (const Halt& halt) {
      code = halt.Code;
    }
    EXPECT_EQ(code, 0);
    // No step line stands between the banner and the bell: all three files must be created before
    // the export shows its steps.
    EXPECT_EQ(screen.transcript(), "\nBRDSHUFL V 2.00 \n\n\n\n\aDOS Error In Creating File!\n" +
                                       file.Text +
                                       " Cannot Be Created: permission denied\n"
                                       "Please Correct Errors And Rerun\n");
  }
}

TEST_F(ExportTest, TwoAreasOfOneNameAreRefusedWithTheNameQuoted) {
  WriteConfig({"Twin", "Other", "Twin"});
  EXPECT_EQ(Run(), 0);

  const std::string expected = "Area: \"Twin\" Is The Name Of Boards 1 And 3";
  const int row = screen_.RowStartingWith(expected);
  ASSERT_NE(row, 0) << screen_.transcript();
  EXPECT_EQ(screen_.RowText(row), expected);
  // "Area: " fills columns 1 to 6 and the name with its two quote marks 7 to 12; the title colour
  // resumes at 13.
  for (int column = 1; column <= 6; ++column) {
    EXPECT_EQ(screen_.ColourAt(column, row), kTitleColour) << column;
  }
  for (int column = 7; column <= 12; ++column) {
    EXPECT_EQ(screen_.ColourAt(column, row), kQuestionColour) << column;
  }
  EXPECT_EQ(screen_.ColourAt(13, row), kTitleColour);
  EXPECT_EQ(screen_.ColourAt(1, row + 1), kNormalColour);
  EXPECT_EQ(screen_.RowText(row + 2), "Please Correct Errors And Rerun");
  EXPECT_NE(screen_.transcript().find("\a\nArea: "), std::string::npos);
  // The refusal has to come before the first work file is created.
  EXPECT_FALSE(fs::exists(inst_.MsgCfgTmpFile.Text));
}

}  // namespace
}  // namespace brdshufl
