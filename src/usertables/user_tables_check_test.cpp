/*
 * Compares the findings of the configuration and user table checks with their exact text. The
 * board cases work on a record in memory, while the table cases write files of chosen lengths into
 * a temporary directory. Findings pile up in one object across the calls of a test, so the last
 * comparison also shows which calls added nothing.
 */
#include "usertables/user_tables_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "fixtures/findings.h"
#include "host/run_end.h"

namespace brdshufl {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

// The expected lines stand in the order of the checks, the 16-bit board before the 8-bit one.
struct BoardsCase {
  int16_t board16;
  uint8_t board8;
  std::vector<std::string> findings;
};

class ConfigBoardsCheckTest : public ::testing::TestWithParam<BoardsCase> {};

// Boards 1 and 2 hold areas.
TEST_P(ConfigBoardsCheckTest, NamesEachBoardThatIsNeitherZeroNorInUse) {
  SystemConfigRecord config;
  config.SetBoardRef16(GetParam().board16);
  config.SetBoardRef8(GetParam().board8);
  Findings findings;
  CheckConfigBoards(config, BoardsHolding({1, 2}), findings);
  EXPECT_EQ(FindingLines(findings), GetParam().findings);
}

// The last case takes a number outside 1 to 200 in each field: -1 fits only the signed 16-bit one,
// and 255 is the largest the 8-bit one holds.
INSTANTIATE_TEST_SUITE_P(
    Boards, ConfigBoardsCheckTest,
    ::testing::Values(
        BoardsCase{0, 0, {}}, BoardsCase{1, 2, {}},
        BoardsCase{3, 1, {"QUICKCFG.DAT Netmail Board: Is Board 3, Which Holds No Area"}},
        BoardsCase{
            2, 3, {"QUICKCFG.DAT Forgotten Password Board: Is Board 3, Which Holds No Area"}},
        BoardsCase{-1,
                   255,
                   {"QUICKCFG.DAT Netmail Board: Is Board -1, Which Is None Of The 200 Boards",
                    "QUICKCFG.DAT Forgotten Password Board: Is Board 255, Which Is None Of The "
                    "200 Boards"}}));

class UserTablesCheckTest : public ::testing::Test {
 protected:
  TempDir dir_;
  Installation inst_ = InstallationPaths({dir_.path() + "/", 0}, dir_.path());
};

TEST_F(UserTablesCheckTest, CombinedHoldsWholeRecordsOnly) {
  Findings findings;
  WriteFile(inst_.CombinedFile.Text, std::string(400, 'c'));
  CheckCombined(inst_, findings);
  EXPECT_EQ(findings.count(), 0u);

  // 410 bytes are two records of 200 and 10 bytes of a third, hence record 3 in the finding.
  WriteFile(inst_.CombinedFile.Text, std::string(410, 'c'));
  CheckCombined(inst_, findings);
  EXPECT_EQ(FindingLines(findings),
            std::vector<std::string>{"COMBINED.BBS Record 3: Holds Only 10 Of Its 200 Bytes: The "
                                     "File Ends In A Partial Record"});
}

TEST_F(UserTablesCheckTest, MissingCombinedIsARunError) {
  Findings findings;
  // The fixture writes no files, so the open itself fails here.
  EXPECT_THROW(CheckCombined(inst_, findings), RunError);
}

TEST_F(UserTablesCheckTest, LastReadIsCheckedWhileExtendedPointersAreOn) {
  Findings findings;
  WriteFile(inst_.LastReadFile.Text, std::string(399, 'l'));
  // 399 bytes are one short of a record, yet nothing is reported, as the fixture leaves the
  // extended pointers off.
  EXPECT_FALSE(CheckLastRead(inst_, findings));
  EXPECT_EQ(findings.count(), 0u);

  inst_.ExtendedLastRead = true;
  EXPECT_TRUE(CheckLastRead(inst_, findings));
  WriteFile(inst_.LastReadFile.Text, std::string(800, 'l'));
  EXPECT_TRUE(CheckLastRead(inst_, findings));
  std::filesystem::remove(inst_.LastReadFile.Text);
  EXPECT_TRUE(CheckLastRead(inst_, findings));
  // Three calls give two findings: 399 bytes the first, 800 bytes (two whole records) none, and
  // the removed file the second.
  EXPECT_EQ(FindingLines(findings),
            (std::vector<std::string>{
                "LASTREAD.BBS Record 1: Holds Only 399 Of Its 400 Bytes: The File Ends In A "
                "Partial Record",
                "LASTREAD.BBS: Is Missing, Though QUICKCFG.DAT Has Extended LastRead Pointers On: "
                "An Import Would Stop At It"}));
}

}  // namespace
}  // namespace brdshufl
