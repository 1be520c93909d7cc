/*
 * Runs the import against a small installation in a scratch directory and judges it by the halt
 * code and by the text, colours and beeps on a captured screen. A test first calls Export, which
 * writes MSGCFG.DAT and has the real export produce the work files, then may edit MSGCFG.IDX or
 * remove a file, and then calls Run. That order matters, since the import reads what the export
 * left behind. Parameter tables cover the reports on a faulty list and the refusals over a missing
 * file; the last test follows an import that succeeds.
 */
#include "driver/import.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "core/area_config.h"
#include "core/system_config.h"
#include "driver/export.h"
#include "host/capture_screen.h"
#include "host/file_seam.h"
#include "host/keyboard.h"
#include "host/run_end.h"

namespace brdshufl {
namespace {

namespace fs = std::filesystem;

// The leading newline puts the title on row 2 and the four after it put the first progress line on
// row 6, the rows the last test reads.
constexpr const char* kBanner = "\nBRDSHUFL V 2.00 \n\n\n\n";

// An installation in a fresh directory that is both its QuickBBS directory and its start
// directory: 200 area slots, an empty message base, no users and an AREAS.BBS of one comment.
class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    inst_ = InstallationPaths({dir_ + "/", 0}, dir_);
    Write(inst_.MsgHdrFile, "");
    Write(inst_.AreasFile, "; echomail areas\r\n");
    Write(inst_.CombinedFile, "");
    Write(inst_.QuickCfgFile, std::string(SystemConfigRecord::kSize, '\0'));
  }

  // The menu step changes into the menu directory and back to the start directory, which is
  // this test's own and goes with it.
  void TearDown() override {
    host::SetFaultPlan({});
    // TearDown runs before the fixture's members are destroyed, so the process has already left
    // the scratch directory when temp_ goes.
    fs::current_path(saved_cwd_);
  }

  // Gives the same answer to every lookup, so the environment of the machine running the tests has
  // no influence.
  const host::EnvLookup env_ = [](std::string_view) { return std::string(); };
  std::vector<std::string> closing_lines_;
  bool installation_changed_ = false;
  fs::path saved_cwd_;

  static void Write(const host::HostPath& path, const std::string& bytes) {
    // Binary mode keeps the "\r\n" of the lists byte for byte. The stream is a temporary, closed
    // at the end of the statement, so the file is complete before the next call reads it.
    std::ofstream(path.Text, std::ios::binary | std::ios::trunc) << bytes;
  }

  // Writes MSGCFG.DAT with `names` in its first slots (200 in all) and exports it.
  void Export(std::vector<std::string> names) {
    // Slots without a name get an empty one, and a gap keeps its board number: in {"Alpha", "",
    // "Gamma"} the area Gamma is board 3.
    names.resize(kBoardSlots);
    {
      // The enclosing block closes the stream, so that all 200 records are on disk before
      // RunExport opens the file.
      std::ofstream out(inst_.MsgCfgFile.Text, std::ios::binary);
      for (const std::string& name : names) {
        AreaConfigRecord record;
        record.SetName(name);
        out.write(reinterpret_cast<const char*>(record.Bytes.data()), AreaConfigRecord::kSize);
      }
    }
    // The export draws on a screen of its own, so screen_ holds the import's output alone and its
    // rows and whole transcript can be compared.
    host::CaptureScreen screen;
    Console console(screen, keyboard_);
    ModeFlags modes;
    modes.ExportRequested = modes.ImportRequested = modes.CompressRequested = true;
    RunExport(RunContext{console, inst_, modes, env_, host::RecordAccess::kReadWrite,
                         closing_lines_, installation_changed_});
  }

  // Runs the import; the halt code, or -1 when it returns.
  int Run() {
    ModeFlags modes;
    modes.ImportRequested = true;
    // Only Halt is turned into a result. Another exception passes through to GoogleTest, which
    // fails the test.
    try {
      RunImport(RunContext{console_, inst_, modes, env_, host::RecordAccess::kReadWrite,
                           closing_lines_, installation_changed_});
    } catch (const Halt& halt) {
      return halt.Code;
    }
    // No halt code expected here is negative, so -1 cannot be confused with a stop that exits with
    // 0.
    return -1;
  }

  // Members are initialised in the order they are declared: dir_ takes its path from temp_, and
  // console_ is built on screen_ and keyboard_, so these must stay ahead of their users.
  test_support::TempDir temp_;
  std::string dir_ = temp_.path();
  Installation inst_;
  host::CaptureScreen screen_;
  host::ScriptedKeyboard keyboard_{""};
  Console console_{screen_, keyboard_};
};

// One edited list and the report it must cause. The name becomes part of the test's name, so it
// has to be unique and made of letters and digits.
struct ReportCase {
  const char* name;
  std::vector<std::string> areas;
  const char* list;         // MSGCFG.IDX as edited
  const char* quoted;       // the area name the report quotes
  const char* report;       // the text after the quoted name
  const char* explanation;  // the line after the report
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReportCase; a failure then shows the case's name instead of raw bytes.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

// ImportTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ImportReportTest : public ImportTest, public ::testing::WithParamInterface<ReportCase> {};

// The report line: "Area: " in white, the quoted name in yellow, the rest in white; then the
// explanation in light grey.
TEST_P(ImportReportTest, QuotesTheAreaNameInYellowBetweenWhiteText) {
  const ReportCase& c = GetParam();
  Export(c.areas);
  Write(inst_.MsgCfgIdxFile, c.list);
  EXPECT_EQ(Run(), 0);

  const std::string quoted = std::string("\"") + c.quoted + "\"";
  const int row = screen_.RowStartingWith("Area: " + quoted);
  // Rows count from 1 and 0 means no such row, so the test stops here with the transcript instead
  // of reading a wrong row.
  ASSERT_NE(row, 0) << screen_.transcript();
  EXPECT_EQ(screen_.RowText(row), "Area: " + quoted + c.report);
  // "Area: " fills columns 1 to 6. For "Gamma" the quoted name is 7 characters long, so name_end
  // is 13: columns 7 to 13 are yellow, quotes included, and column 14 is white again.
  const int name_end = 6 + static_cast<int>(quoted.size());
  for (int column = 1; column <= 6; ++column) {
    EXPECT_EQ(screen_.ColourAt(column, row), kTitleColour) << column;
  }
  for (int column = 7; column <= name_end; ++column) {
    EXPECT_EQ(screen_.ColourAt(column, row), kQuestionColour) << column;
  }
  EXPECT_EQ(screen_.ColourAt(name_end + 1, row), kTitleColour);
  EXPECT_EQ(screen_.RowText(row + 1), c.explanation);
  EXPECT_EQ(screen_.ColourAt(1, row + 1), kNormalColour);
  // A beep and an empty line come first.
  EXPECT_NE(screen_.transcript().find("\a\nArea: " + quoted), std::string::npos);
}

// Both lists name Alpha and Bravo and add a third line, so no area is left out and the explanation
// comes directly under the report.
INSTANTIATE_TEST_SUITE_P(
    Reports, ImportReportTest,
    ::testing::Values(
        ReportCase{"NotFound",
                   {"Alpha", "Bravo"},
                   "Alpha\r\nBravo\r\nGamma\r\n",
                   "Gamma",
                   " Not Found In MSGCFG.DAT, Line 3 Of MSGCFG.IDX",
                   "Probable Cause Is Area Name Change While Editing MSGCFG.IDX"},
        ReportCase{"ListedTwice",
                   {"Alpha", "Bravo"},
                   "Alpha\r\nBravo\r\nAlpha\r\n",
                   "Alpha",
                   " Is Listed Twice In MSGCFG.IDX, On Lines 1 And 3",
                   "Each Area Must Be Listed Exactly Once; MSGCFG.DAT Has Not Been Changed"}),
    [](const ::testing::TestParamInfo<ReportCase>& param) { return param.param.name; });

// The name not found, the area it stood for, why, and the way forward, after one beep.
TEST_F(ImportTest, NotFoundReportNamesTheAreaLeftOutAndEndsWithTheWayForward) {
  Export({"Alpha", "Bravo"});
  // The count is right and only the case of one letter differs, which shows that names are matched
  // exactly: "bravo" is not found and "Bravo" is therefore also reported as not listed.
  Write(inst_.MsgCfgIdxFile, "Alpha\r\nbravo\r\n");
  EXPECT_EQ(Run(), 0);
  const int row = screen_.RowStartingWith("Area: \"bravo\"");
  ASSERT_NE(row, 0) << screen_.transcript();
  EXPECT_EQ(screen_.RowText(row), "Area: \"bravo\" Not Found In MSGCFG.DAT, Line 2 Of MSGCFG.IDX");
  EXPECT_EQ(screen_.RowText(row + 1), "There Is An Area missing From MSGCFG.IDX");
  EXPECT_EQ(screen_.RowText(row + 2), "Area: \"Bravo\" Of Board 2 Is Not Listed");
  EXPECT_EQ(screen_.RowText(row + 3),
            "Probable Cause Is Area Name Change While Editing MSGCFG.IDX");
  EXPECT_EQ(screen_.RowText(row + 4),
            "Each Area Must Be Listed Exactly Once; MSGCFG.DAT Has Not Been Changed");
  EXPECT_EQ(screen_.RowText(row + 5), "");
  EXPECT_EQ(screen_.RowText(row + 6), "Correct MSGCFG.IDX And Rerun BRDSHUFL /I");
  EXPECT_EQ(screen_.bells(), 1);
}

TEST_F(ImportTest, CountMismatchNamesEachAreaLeftOut) {
  // The blank second slot takes a board number but is not an area to be listed. Delta is thus
  // board 4, and its line directly follows Alpha's with nothing for board 2.
  Export({"Alpha", "", "Gamma", "Delta"});
  Write(inst_.MsgCfgIdxFile, "Gamma\r\n");
  EXPECT_EQ(Run(), 0);
  const int row = screen_.RowStartingWith("There Is An Area missing From MSGCFG.IDX");
  ASSERT_NE(row, 0) << screen_.transcript();
  EXPECT_EQ(screen_.RowText(row + 1), "Area: \"Alpha\" Of Board 1 Is Not Listed");
  // Column 7 is the opening quote, the first character after "Area: ".
  EXPECT_EQ(screen_.ColourAt(7, row + 1), kQuestionColour);
  EXPECT_EQ(screen_.RowText(row + 2), "Area: \"Delta\" Of Board 4 Is Not Listed");
  EXPECT_EQ(screen_.RowText(row + 3),
            "Each Area Must Be Listed Exactly Once; MSGCFG.DAT Has Not Been Changed");
  // Two areas are left out, yet the whole report sounds a single beep.
  EXPECT_EQ(screen_.bells(), 1);
}

// One file taken away after the export and the exact screen and exit code that must follow; name
// serves as the test's suffix.
struct OpeningCase {
  const char* name;
  const char* missing;  // the file name removed after the export
  int code;
  const char* screen;  // everything shown after the banner, {START} for the start directory
};

void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class ImportOpeningTest : public ImportTest, public ::testing::WithParamInterface<OpeningCase> {};

// The bell character comes before the MSGHDR.BBS message; Beep comes after the others.
TEST_P(ImportOpeningTest, RefusesWithItsMessageAndSignal) {
  Export({"Alpha"});
  // The file can go only after the export, which needs MSGCFG.DAT and writes the work files that
  // some cases remove.
  fs::remove(dir_ + "/" + GetParam().missing);
  EXPECT_EQ(Run(), GetParam().code);
  std::string screen = GetParam().screen;
  // The scratch directory is known only at run time, so the table holds a placeholder, 7
  // characters long. Cases whose message names no directory skip the replacement.
  if (const size_t at = screen.find("{START}"); at != std::string::npos) {
    screen.replace(at, 7, inst_.StartDir);
  }
  // Comparing the whole transcript also catches extra output and a bell on the wrong side of the
  // message.
  EXPECT_EQ(screen_.transcript(), std::string(kBanner) + screen);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImportOpeningTest,
    ::testing::Values(OpeningCase{"MessageHeaders", "MSGHDR.BBS", 100,
                                  "\aError Opening MSGHDR.BBS\nPlease Correct Errors And Rerun\n"},
                      OpeningCase{"Snapshot", "MSGCFG.TMP", 0,
                                  "Missing Important File Created By Required First Run\n"
                                  "Missing From {START}: MSGCFG.TMP\n"
                                  "Please Run BRDSHUFL /O Prior To Running BRDSHUFL /I\n\a"},
                      OpeningCase{"List", "MSGCFG.IDX", 0,
                                  "Missing Important File Created By Required First Run\n"
                                  "Missing From {START}: MSGCFG.IDX\n"
                                  "Please Run BRDSHUFL /O Prior To Running BRDSHUFL /I\n\a"},
                      OpeningCase{"NumbersFile", "BRDSHUFL.NUM", 0,
                                  "Missing Important File Created By Required First Run\n"
                                  "Missing From {START}: BRDSHUFL.NUM\n"
                                  "Please Run BRDSHUFL /O Prior To Running BRDSHUFL /I\n\a"},
                      OpeningCase{"Config", "MSGCFG.DAT", 0,
                                  "Missing MSGCFG.DAT, Please Copy to this Directory And Rerun!\n"
                                  "Please Run BRDSHUFL /O Prior To Running BRDSHUFL /I\n\a"}),
    [](const ::testing::TestParamInfo<OpeningCase>& param) { return param.param.name; });

TEST_F(ImportTest, ProgressLinesFollowTheBannerAndTheRunEndsReady) {
  // MSGCFG.IDX is left as the export wrote it, so the import accepts the list and runs to its end
  // even with a blank slot between the areas.
  Export({"Alpha", "", "Gamma"});
  // A return without Halt is required first, since the rows below mean nothing after a refusal.
  ASSERT_EQ(Run(), -1);
  EXPECT_EQ(screen_.RowText(2), "BRDSHUFL V 2.00");
  EXPECT_EQ(screen_.RowText(6), "\x16 Re-Buliding : MSGCFG.DAT");
  EXPECT_EQ(screen_.RowText(7), "\x16 Reading     : MSGCFG.IDX");
  EXPECT_EQ(screen_.RowText(8), "\x16 Searching   : MSGCFG.TMP");
  EXPECT_EQ(screen_.RowText(9), "\x16 Re-Indexing : AREAS.BBS");
  EXPECT_EQ(screen_.RowText(10), "");
  EXPECT_EQ(screen_.RowText(11), "Writing Out Blank Records Until 200 Records.");
  EXPECT_EQ(screen_.ColourAt(1, 11), kNormalColour);
  // Looked up by its text because the number of lines printed before it is not part of this test.
  EXPECT_NE(screen_.RowStartingWith("QuickBBS Message Base Is Ready For Use!"), 0);
  EXPECT_EQ(screen_.bells(), 0);
}

}  // namespace
}  // namespace brdshufl
