/*
 * Runs CheckAreasList on real files in a temporary directory. The parameterized test writes each
 * text of the table and compares the findings, wording and order included; two plain tests cover a
 * file that is absent and one that exists but can't be opened.
 */
#include "echolist/areas_list_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "fixtures/findings.h"
#include "host/run_end.h"

namespace brdshufl {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

// One file text and the exact lines expected from it, in file order; an empty list means that
// nothing may be found.
struct ListCase {
  const char* label;
  std::string text;
  std::vector<std::string> findings;
};

// GoogleTest finds this overload by its name and prints the label for a parameter instead of the
// raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.label; }

class AreasListCheckTest : public ::testing::TestWithParam<ListCase> {
 protected:
  TempDir dir_;
  // Must stay below dir_: members are initialized in the order declared, and the paths are built
  // from the directory's path.
  const Installation inst_ = InstallationPaths({dir_.path() + "/", 0}, dir_.path());
};

// Boards 1, 2 and 7 hold areas.
TEST_P(AreasListCheckTest, FindsTheLinesThatNameNoAreaOrStopTheImport) {
  WriteFile(inst_.AreasFile.Text, GetParam().text);
  Findings findings;
  EXPECT_TRUE(CheckAreasList(inst_, BoardsHolding({1, 2, 7}), findings));
  EXPECT_EQ(FindingLines(findings), GetParam().findings);
}

// The labels become test names, so they must be unique and hold only letters, digits and
// underscores. In "Clean", the closing \x1A must not come back as a line, or it would be classed
// as numbered and reported. In "LongLineIsShownCut", the 61 characters are cut to the "x" and 39
// "y", 40 in all. In "NumberOfNoRecord", 0 and -1 lie below the first board and 201 lies past the
// last record.
INSTANTIATE_TEST_SUITE_P(
    Lists, AreasListCheckTest,
    ::testing::Values(
        // The origin line, comments, blank-led, empty and pass-through lines name no board.
        ListCase{"Clean",
                 "Pioneer Point BBS ! John Smith\r\n; comment 9\r\n 9 blank-led\r\n\r\n"
                 "1 GENERAL 1:2/3\r\n002    LOCAL\r\nPASSTHRU 9 FIDONEWS\r\n7 NET\r\n\x1A",
                 {}},
        ListCase{"LineForAnEmptySlot",
                 "1 GENERAL\r\n3 OLD.ECHO 1:2/3\r\n",
                 {"AREAS.BBS Line 2: Board 3 Holds No Area"}},
        ListCase{"BoardOnTwoLines",
                 "; two tags for one board\r\n007 NET\r\n1 GENERAL\r\n7 NET.TOO\r\n$7 THIRD\r\n",
                 {"AREAS.BBS Line 4: Board 7 Is Also On Line 2",
                  "AREAS.BBS Line 5: Board 7 Is Also On Line 2"}},
        // Only the first line that is not a comment can be the origin line.
        ListCase{"NumberThatDoesNotRead",
                 "1 GENERAL\r\nSecond System ! Sysop\r\n1234 TAG\r\n12\r\n",
                 {"AREAS.BBS Line 2: \"Second System ! Sysop\" Has No Board Number The Import "
                  "Can Read: It Would Stop There",
                  "AREAS.BBS Line 3: \"1234 TAG\" Has No Board Number The Import Can Read: It "
                  "Would Stop There",
                  "AREAS.BBS Line 4: \"12\" Has No Board Number The Import Can Read: It Would "
                  "Stop There"}},
        ListCase{"LongLineIsShownCut",
                 "x" + std::string(60, 'y') + "\r\n",
                 {"AREAS.BBS Line 1: \"x" + std::string(39, 'y') +
                  "...\" Has No Board Number The Import Can Read: It Would Stop There"}},
        ListCase{"NumberOfNoRecord",
                 "0 ZERO\r\n201 PAST\r\n-1 NEGATIVE\r\n",
                 {"AREAS.BBS Line 1: Board 0 Designates No Record Of MSGCFG.DAT: The Import "
                  "Would Stop There",
                  "AREAS.BBS Line 2: Board 201 Designates No Record Of MSGCFG.DAT: The Import "
                  "Would Stop There",
                  "AREAS.BBS Line 3: Board -1 Designates No Record Of MSGCFG.DAT: The Import "
                  "Would Stop There"}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// Uses the same fixture without a parameter, so GetParam must not be called here. No file is
// written, which makes the open fail as not found.
TEST_F(AreasListCheckTest, NoAreasListIsNoProblem) {
  Findings findings;
  EXPECT_FALSE(CheckAreasList(inst_, BoardsHolding({1}), findings));
  EXPECT_EQ(findings.count(), 0u);
}

TEST_F(AreasListCheckTest, AnAreasListThatDoesNotOpenIsARunError) {
  // A directory under the file's name exists but doesn't open as a text file, so the error is
  // something other than not found and has to surface as RunError, not as a false result.
  std::filesystem::create_directory(inst_.AreasFile.Text);
  Findings findings;
  EXPECT_THROW(CheckAreasList(inst_, BoardsHolding({1}), findings), RunError);
}

}  // namespace
}  // namespace brdshufl
