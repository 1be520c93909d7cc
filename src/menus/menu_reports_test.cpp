/*
 * Drives MenuReports against a captured screen and a scratch directory, then compares console
 * text, colours, counts and the exact bytes of the reports. The cases cover what happens once per
 * run against once per record, a report that cannot be created, and the choice of the support
 * contact line.
 */
#include "menus/menu_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/scratch.h"
#include "host/capture_screen.h"
#include "host/keyboard.h"
#include "host/run_end.h"

namespace brdshufl {
namespace {

using test_support::ReadFile;

// Ends each line with CR LF, the line ending the reports are expected to have on disk.
std::string Dos(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The order of the members matters: console_ is built from the screen and keyboard, and reports_
// keeps a reference to console_, so each must be declared after what it uses.
class MenuReportsTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
  host::CaptureScreen screen_;
  host::ScriptedKeyboard keyboard_{""};
  Console console_{screen_, keyboard_};
  MenuReports reports_{console_, dir_.path(), "Contact"};
};

// A number listed twice among the dropped boards gives two identical blocks, but the notice,
// its beep and the header come once per run.
TEST_F(MenuReportsTest, ObsoleteNoticeAndHeaderOnlyForTheFirstBlock) {
  const MenuReportEntry entry{"MAIN.MNU", 4, 23, "12 /T"};
  reports_.ReportObsoleteMenuRecord(entry);
  reports_.ReportObsoleteMenuRecord(entry);

  EXPECT_EQ(reports_.ObsoleteCount(), 2);
  // The transcript holds one beep and one notice although two blocks were written.
  EXPECT_EQ(screen_.transcript(), "\a\x16 Found Obsolete Menu Record. Please See BADMENU.TXT\n");
  EXPECT_EQ(screen_.ColourAt(1, 1), kNoticeColour);
  EXPECT_EQ(screen_.colour(), kNormalColour);
  const std::string block = Dos({"Menu File Name: MAIN.MNU", "Obsolete Menu Record #: 4",
                                 "Menu Type: 23", "Current Data :12 /T", "", ""});
  const std::string text = ReadFile(dir_ / "BADMENU.TXT");
  // Checking only the end leaves the header's full wording out of this test.
  EXPECT_TRUE(text.ends_with(block + block)) << text;
  const std::string first_line = "The following menu entries are now obsolete and should be\r\n";
  EXPECT_EQ(text.find(first_line), 0u);
  // The first and the last occurrence are both at 0, so the header was written exactly once and
  // nothing stands before it.
  EXPECT_EQ(text.rfind(first_line), 0u);
}

TEST_F(MenuReportsTest, EveryErrorShowsItsNoticeAndBeepsAndTheColourStays) {
  // This first call has the leading-number rule, which puts the extra blank line before "If Errors
  // Persist" in the expected text. The second call's rule leaves no trace in the file.
  reports_.ReportMenuError(MenuRule::kLeadingNumber, {"A.MNU", 0, 24, ""});
  reports_.ReportMenuError(MenuRule::kParameter, {"A.MNU", 1, 5, "/M=x"});
  reports_.ReportMenuError(MenuRule::kLeadingNumber, {"b.mnu", 0, 23, "ABC"});

  EXPECT_EQ(reports_.MenuErrorCount(), 3);
  EXPECT_EQ(screen_.bells(), 3);
  const std::string notice =
      "\a\x10 Error Processing Menu Record!See File MENU.ERR For More "
      "Information\n";
  EXPECT_EQ(screen_.transcript(), notice + notice + notice);
  EXPECT_EQ(screen_.ColourAt(1, 3), kNoticeColour);
  // No call sets the normal colour again, so the notice colour is still the current one after the
  // third error.
  EXPECT_EQ(screen_.colour(), kNoticeColour);
  EXPECT_EQ(ReadFile(dir_ / "MENU.ERR"),
            Dos({"",
                 "The Following Menu Records Could Not Be Processed.",
                 "Please Attempt To Correct These Errors And Rerun The Program",
                 "",
                 "If Errors Persist Please Send Offending Menu To: ",
                 "Contact",
                 " ",
                 "Error On Menu:A.MNU",
                 "Error On Menu Entry #0",
                 "Error On Type:24",
                 "Current Data : ",
                 " ",
                 " ",
                 "Error On Menu:A.MNU",
                 "Error On Menu Entry #1",
                 "Error On Type:5",
                 "Current Data :/M=x ",
                 " ",
                 " ",
                 "Error On Menu:b.mnu",
                 "Error On Menu Entry #0",
                 "Error On Type:23",
                 "Current Data :ABC ",
                 " "}));
}

TEST_F(MenuReportsTest, AReportThatCannotBeCreatedIsARunError) {
  // Built outside the try block: naming a missing directory is no error until the first report has
  // to create its file.
  MenuReports reports(console_, dir_ / "NOSUCH", "Contact");
  try {
    reports.ReportMenuError(MenuRule::kParameter, {"A.MNU", 0, 5, "/M=x"});
    FAIL() << "wrote into a missing directory";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), 3);
    // The slash binds tighter than the plus, so the path is joined first and "create " is put
    // before it.
    EXPECT_EQ(error.location(), "create " + dir_ / "NOSUCH/MENU.ERR");
  }
}

TEST(SupportContactTest, TakesTheFirstLineOfTheVariableOrTheDefault) {
  struct Case {
    const char* value;
    std::string contact;
  };
  // The last case starts with a line break: its first line is empty, so the default is expected
  // and not "second".
  for (const Case& c :
       {Case{"", std::string(kDefaultSupportContact)}, Case{"Sysop, 1:234/5", "Sysop, 1:234/5"},
        Case{"first\r\nsecond", "first"}, Case{"\nsecond", std::string(kDefaultSupportContact)}}) {
    // Answers only to the expected variable name; a lookup of another name would get an empty text
    // and fail the cases that expect their own value.
    const host::EnvLookup env = [&c](std::string_view name) {
      return name == kSupportContactVariable ? std::string(c.value) : std::string();
    };
    EXPECT_EQ(SupportContact(env), c.contact) << c.value;
  }
}

}  // namespace
}  // namespace brdshufl
