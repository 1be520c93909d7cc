/*
 * Checks the writer and the reader of BRDSHUFL.NUM against files in a temporary directory. Round
 * trips compare the exact bytes and the numbers read back, while two parameterized suites hand raw
 * bytes to the reader: one with loosely laid out text it must accept, one with damage it must
 * refuse while naming the line. The files are opened in binary mode, so line ends reach the checks
 * unchanged.
 */
#include "driver/board_numbers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/scratch.h"

namespace brdshufl {
namespace {

using Status = enum BoardNumbersReading::Status;

class BoardNumbersTest : public ::testing::Test {
 protected:
  host::HostPath Path() const { return {dir_ + "/BRDSHUFL.NUM", 0}; }

  void WriteRaw(const std::string& bytes) const {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(Path().Text, std::ios::binary | std::ios::trunc) << bytes;
  }

  std::string ReadRaw() const {
    std::ifstream in(Path().Text, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  test_support::TempDir temp_;
  // Must stay below temp_: members are initialised in the order they are declared, and this one
  // takes its path from temp_.
  std::string dir_ = temp_.path();
};

TEST_F(BoardNumbersTest, WritesCountThenEmptyBoardsAsDosLinesAndReadsThemBack) {
  ExportNumbers numbers;
  numbers.ExportedCount = 198;
  numbers.DroppedBoards = {5, 17};
  WriteBoardNumbersFile(Path(), numbers);
  EXPECT_EQ(ReadRaw(), "198\r\n5\r\n17\r\n");

  const BoardNumbersReading reading = ReadBoardNumbersFile(Path());
  EXPECT_EQ(reading.Status, Status::kRead);
  EXPECT_EQ(reading.Numbers.ExportedCount, 198);
  EXPECT_EQ(reading.Numbers.DroppedBoards, numbers.DroppedBoards);
}

TEST_F(BoardNumbersTest, RoundTripsTheExtremes) {
  ExportNumbers none_used;
  for (int16_t board = 1; board <= 200; ++board) none_used.DroppedBoards.push_back(board);
  ExportNumbers all_used;
  all_used.ExportedCount = 200;

  for (const ExportNumbers& numbers : {none_used, all_used, ExportNumbers{}}) {
    WriteBoardNumbersFile(Path(), numbers);
    const std::string written = ReadRaw();
    const BoardNumbersReading reading = ReadBoardNumbersFile(Path());
    // Stops here on a failure, since the numbers below mean nothing unless the status is kRead.
    ASSERT_EQ(reading.Status, Status::kRead) << reading.Problem;
    EXPECT_EQ(reading.Numbers.ExportedCount, numbers.ExportedCount);
    EXPECT_EQ(reading.Numbers.DroppedBoards, numbers.DroppedBoards);
    // Writing what was read gives the same bytes.
    WriteBoardNumbersFile(Path(), reading.Numbers);
    EXPECT_EQ(ReadRaw(), written);
  }
  // The last pass wrote a default ExportNumbers, so the file is left with the count line alone.
  EXPECT_EQ(ReadRaw(), "0\r\n");
}

TEST_F(BoardNumbersTest, MissingFileIsMissing) {
  EXPECT_EQ(ReadBoardNumbersFile(Path()).Status, Status::kMissing);
}

struct ReadCase {
  const char* name;
  std::string bytes;
  int16_t count;
  std::vector<int16_t> boards;
};

// GoogleTest finds this overload by argument type and prints the case name in failure messages.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class BoardNumbersReadTest : public BoardNumbersTest,
                             public ::testing::WithParamInterface<ReadCase> {};

TEST_P(BoardNumbersReadTest, Reads) {
  WriteRaw(GetParam().bytes);
  const BoardNumbersReading reading = ReadBoardNumbersFile(Path());
  ASSERT_EQ(reading.Status, Status::kRead) << reading.Problem;
  EXPECT_EQ(reading.Numbers.ExportedCount, GetParam().count);
  EXPECT_EQ(reading.Numbers.DroppedBoards, GetParam().boards);
}

// The garbage after Ctrl-Z would be damage if it were read, so kRead shows that reading ended
// there. The final 9 has no line end and still counts. Leading zeros stay decimal: 0200 goes 0, 2,
// 20, 200.
INSTANTIATE_TEST_SUITE_P(
    Files, BoardNumbersReadTest,
    ::testing::Values(ReadCase{"TrailingText", "12 trailing text\r\n", 12, {}},
                      ReadCase{"LfLinesAndBlanks", "  3\n  7\t note\n9", 3, {7, 9}},
                      ReadCase{"CtrlZEndsText",
                               "1\r\n2\r\n\x1a"
                               "garbage\r\n",
                               1,
                               {2}},
                      ReadCase{"LeadingZeros", "007\r\n0200\r\n", 7, {200}}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return param.param.name; });

// The remainder keeps every number in 1 to 200. With 201 boards the last is 1 again, a valid
// number, so the limit on how many there are is what refuses it.
std::string ManyBoards(int boards) {
  std::string bytes = "0\r\n";
  for (int i = 0; i < boards; ++i) bytes += std::to_string(i % 200 + 1) + "\r\n";
  return bytes;
}

struct DamageCase {
  const char* name;
  std::string bytes;
  const char* problem_start;  // the problem names the line
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class BoardNumbersDamageTest : public BoardNumbersTest,
                               public ::testing::WithParamInterface<DamageCase> {};

TEST_P(BoardNumbersDamageTest, IsDamaged) {
  WriteRaw(GetParam().bytes);
  const BoardNumbersReading reading = ReadBoardNumbersFile(Path());
  EXPECT_EQ(reading.Status, Status::kDamaged);
  // A search backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(reading.Problem.rfind(GetParam().problem_start, 0), 0u) << reading.Problem;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BoardNumbersDamageTest,
    ::testing::Values(DamageCase{"WordForCount", "count\r\n", "Line 1 "},
                      DamageCase{"EmptyLine", "3\r\n\r\n5\r\n", "Line 2 "},
                      DamageCase{"NumberRunIntoText", "3\r\n5x\r\n", "Line 2 "},
                      DamageCase{"NegativeBoard", "3\r\n-5\r\n", "Line 2 "},
                      DamageCase{"CountAbove200", "201\r\n", "Line 1 "},
                      DamageCase{"BoardZero", "3\r\n4\r\n0\r\n", "Line 3 "},
                      DamageCase{"Board201", "3\r\n201\r\n", "Line 2 "},
                      DamageCase{"HugeNumber", "3\r\n99999999999999999999\r\n", "Line 2 "},
                      DamageCase{"MoreThan200Boards", ManyBoards(201), "Line 202 "},
                      DamageCase{"EmptyFile", "", "It Is Empty"}),
    [](const ::testing::TestParamInfo<DamageCase>& param) { return param.param.name; });

// The other side of the MoreThan200Boards case: the limit must let the 200th number in.
TEST_F(BoardNumbersTest, ExactlyTwoHundredBoardsFit) {
  WriteRaw(ManyBoards(200));
  const BoardNumbersReading reading = ReadBoardNumbersFile(Path());
  ASSERT_EQ(reading.Status, Status::kRead) << reading.Problem;
  EXPECT_EQ(reading.Numbers.DroppedBoards.size(), 200u);
}

}  // namespace
}  // namespace brdshufl
