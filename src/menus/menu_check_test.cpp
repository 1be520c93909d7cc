/*
 * Builds menu files from pairs of command type and data, runs the check over a scratch directory
 * and compares the findings as finished lines of text. One test walks through the outcomes a
 * single record can have, the other covers which directory entries are read at all. The boards in
 * use are given directly, so no area files are needed.
 */
#include "menus/menu_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/scratch.h"
#include "fixtures/findings.h"
#include "menus/menu_record.h"

namespace brdshufl {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

std::string MenuBytes(const std::vector<std::pair<uint8_t, std::string>>& commands) {
  std::string bytes;
  for (const auto& [type, data] : commands) {
    MenuRecord record;
    // Filled with dots so that bytes past the data's length are neither zeros nor blanks: a rule
    // that read too far would meet a character that is no part of a number.
    record.Bytes.fill('.');
    record.SetMenuType(type);
    record.SetOptionalData(data);
    bytes.append(record.Bytes.begin(), record.Bytes.end());
  }
  return bytes;
}

// Boards 1 and 2 hold areas, 3 is an empty slot.
TEST(MenuCheckTest, FindsWhatTheImportWouldReportOfEachCommand) {
  TempDir dir;
  // 76 characters and "/M=3" fill the 80 of the field exactly. The parameter then starts at
  // position 77, one past the last position accepted, and the finding shows the data as a single
  // blank.
  const std::string late = std::string(76, 'x') + "/M=3";
  WriteFile(dir / "MAIN.MNU", MenuBytes({{5, ""},              // the menu's header record
                                         {23, "1 /T"},         // an area in use
                                         {23, "3 /T"},         // an empty slot
                                         {1, "MAIN /M=3 /X"},  // the same, by the parameter
                                         {24, "0"},            // no area
                                         {1, "/M=0"},  // area 0, which the import leaves alone
                                         {25, "230"},  // no board at all
                                         {7, "3"},     // no message-area command
                                         {23, "ABC"},  // MENU.ERR, as each of the next
                                         {1, "READ /M= 12"},
                                         {27, "300 x"},
                                         {1, late}}) +
                                  "partial");
  Findings findings;

  EXPECT_EQ(CheckMenus({dir.path(), 0}, BoardsHolding({1, 2}), findings), 1u);

  // Findings count records from 1: {23, "3 /T"} has index 2 and appears as Record 3. The seven
  // bytes of "partial" are too few for a record and add neither a finding nor an error.
  EXPECT_EQ(
      FindingLines(findings),
      (std::vector<std::string>{
          "MAIN.MNU Record 3: Type 23 Names Board 3, Which Holds No Area: The Import Would Report "
          "It In BADMENU.TXT",
          "MAIN.MNU Record 4: Type 1 Names Board 3, Which Holds No Area: The Import Would Report "
          "It In BADMENU.TXT",
          "MAIN.MNU Record 7: Type 25 Names Board 230, Which Is None Of The 200 Boards",
          "MAIN.MNU Record 9: Type 23, Data \"ABC\": Its Number Text Is Not A Number: The Import "
          "Would Report It In MENU.ERR",
          "MAIN.MNU Record 10: Type 1, Data \"READ /M= 12\": A Blank Follows Its /M=: The Import "
          "Would Report It In MENU.ERR",
          "MAIN.MNU Record 11: Type 27, Data \"300 x\": Its Number Is Outside 0 To 255: The "
          "Import Would Report It In MENU.ERR",
          "MAIN.MNU Record 12: Type 1, Data \" \": Its /M= Stands Beyond Position 76: The Import "
          "Would Report It In MENU.ERR"}));
}

// Two menu files that DOS would take for one are a clash, and neither is read.
TEST(MenuCheckTest, NamesThatMatchIgnoringCaseAreAClash) {
  TempDir dir;
  // Both files name a board not in use, so reading either would add a finding of its own.
  WriteFile(dir / "MAIN.MNU", MenuBytes({{23, "3"}}));
  WriteFile(dir / "main.mnu", MenuBytes({{23, "3"}}));
  // Where letter case is ignored, the second write lands in the first file and leaves one entry,
  // so there is no clash to find.
  if (test_support::ListDir(dir.path()).size() < 2)
    GTEST_SKIP() << "this file system ignores letter case";
  // Read in spite of its mixed-case extension, and the one file counted below. NOTES.TXT names an
  // unused board, so a finding would show that it was read too.
  WriteFile(dir / "Files.Mnu", MenuBytes({{23, "1"}}));
  WriteFile(dir / "NOTES.TXT", MenuBytes({{23, "3"}}));
  Findings findings;

  EXPECT_EQ(CheckMenus({dir.path(), 0}, BoardsHolding({1}), findings), 1u);

  EXPECT_EQ(FindingLines(findings),
            std::vector<std::string>{"MAIN.MNU: Entries MAIN.MNU And main.mnu Of " + dir.path() +
                                     " Match It Ignoring Letter Case: On DOS They Are One File, "
                                     "And A Run Stops On Them"});
}

}  // namespace
}  // namespace brdshufl
