/*
 * Runs the two passes over a message base in a scratch directory and compares the files' bytes,
 * the screen and the error codes with what is expected. RenumberHeaders changes boards and deleted
 * marks in MSGHDR.BBS; RebuildMessageIndexes makes the three index files from the same
 * MessageHeaders object and closes MSGHDR.BBS. PlanHeaders and HeadersChange, which only look, are
 * held against what the renumbering does. Failures and counts of file operations come from the
 * fault plan of the host layer, which lives outside the fixture and is cleared after each test.
 */
#include "msgbase/message_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/scratch.h"
#include "fixtures/header_samples.h"
#include "host/capture_screen.h"
#include "host/file_seam.h"
#include "host/keyboard.h"
#include "host/run_end.h"
#include "msgbase/msg_header.h"
#include "msgbase/msg_index.h"
#include "util/checksum.h"

namespace brdshufl {
namespace {

using test_support::ListDir;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// The control character that starts the lines the passes draw; the screen comparisons expect it in
// column 1.
constexpr char kMarker = '\x16';

template <typename Record>
std::string Bytes(const Record& record) {
  return std::string(record.Bytes.begin(), record.Bytes.end());
}

// Makes the case's label the end of the test name, so the labels of one suite must differ and hold
// only letters, digits or underscores.
template <typename Case>
std::string Label(const ::testing::TestParamInfo<Case>& param_info) {
  return param_info.param.label;
}

// Tables as the import builds them: entry k of `map` is {OldBoard, NewBoard}; `dropped` fills
// the first slots of DroppedBoards, the others hold -1.
AreaTables Tables(const std::vector<std::pair<int, int>>& map, const std::vector<int>& dropped,
                  bool areas_support = true) {
  AreaTables tables;
  for (size_t k = 0; k < map.size(); ++k) {
    tables.AreaMap[k] = {static_cast<int16_t>(map[k].first), static_cast<int16_t>(map[k].second)};
  }
  tables.BoardCount = static_cast<int16_t>(map.size());
  // Must come before the loop: it fills all the slots, and afterwards would wipe out the dropped
  // boards just stored.
  tables.DroppedBoards.fill(-1);
  for (size_t j = 0; j < dropped.size(); ++j) {
    tables.DroppedBoards[j] = static_cast<int16_t>(dropped[j]);
  }
  tables.AreasSupport = areas_support;
  return tables;
}

// A message base in a fresh directory, shown on a captured screen.
class MessageBaseTest : public ::testing::Test {
 protected:
  void SetUp() override { PlaceMessageBase(inst_, {dir_.path() + "/", 0}); }
  // A plan left armed would strike or count in the next test of the process.
  void TearDown() override { host::SetFaultPlan({}); }

  void WriteHeaders(const std::vector<MsgHeaderRecord>& headers, std::string_view tail = {}) {
    WriteFile(inst_.MsgHdrFile.Text, HeaderFileBytes(headers) + std::string(tail));
  }
  std::string HeaderBytes() const { return ReadFile(inst_.MsgHdrFile.Text); }
  MessageHeaders OpenHeaders() const {
    return MessageHeaders(host::RecordFile::Open(inst_.MsgHdrFile, MsgHeaderRecord::kSize));
  }
  // Fails the first operation of `kind` on `path` with `error`.
  static void FailFirst(const std::string& kind, const host::HostPath& path, int error) {
    // The first number says which matching operation fails, counted from 1; with 0, as used
    // further down, none fails and they are only counted. The match is on the kind, a space and
    // the path.
    host::SetFaultPlan({1, error, kind + " " + path.Text, false});
  }

  TempDir dir_;
  Installation inst_;
  host::CaptureScreen screen_;
  host::ScriptedKeyboard keyboard_{""};
  // Built from the screen and the keyboard, so it must stay declared after them.
  Console console_{screen_, keyboard_};
};

// ---------------------------------------------------------------------------------------------
// The opening check of the header count.

class HeaderCountTest : public MessageBaseTest, public ::testing::WithParamInterface<off_t> {};

TEST_P(HeaderCountTest, TakesWhatSixteenBitPositionsReach) {
  WriteFile(inst_.MsgHdrFile.Text, "");
  std::filesystem::resize_file(inst_.MsgHdrFile.Text, static_cast<uintmax_t>(GetParam()));
  MessageHeaders headers = OpenHeaders();
  EXPECT_NO_THROW(CheckHeaderCount(console_, headers));
  EXPECT_EQ(screen_.transcript(), "");
}

// No headers; exactly 32767 of 187 bytes; and 186 bytes more, one short of another header, which
// still makes 32767 whole ones.
INSTANTIATE_TEST_SUITE_P(Sizes, HeaderCountTest,
                         ::testing::Values(0, 32767 * 187, 32767 * 187 + 186));

TEST_F(MessageBaseTest, MoreHeadersThanPositionsReachAreRefused) {
  WriteFile(inst_.MsgHdrFile.Text, "");
  std::filesystem::resize_file(inst_.MsgHdrFile.Text, 32768 * 187);
  MessageHeaders headers = OpenHeaders();
  try {
    CheckHeaderCount(console_, headers);
    FAIL() << "no halt";
  } catch (const Halt& halt) {
    // The refusal ends the run through Halt with code 0, not through a RunError.
    EXPECT_EQ(halt.Code, 0);
  }
  EXPECT_EQ(screen_.bells(), 1);
  const int row = screen_.RowStartingWith("MSGHDR.BBS Holds");
  ASSERT_GT(row, 0) << screen_.transcript();
  EXPECT_EQ(screen_.RowText(row),
            "MSGHDR.BBS Holds 32768 Messages, More Than The 32767 BRDSHUFL Can Renumber");
  EXPECT_EQ(screen_.ColourAt(1, row), kTitleColour);
  EXPECT_EQ(screen_.RowText(row + 1), "Pack The Message Base");
  EXPECT_EQ(screen_.RowText(row + 2), "Please Correct Errors And Rerun");
  EXPECT_EQ(screen_.ColourAt(1, row + 2), kNormalColour);
}

// ---------------------------------------------------------------------------------------------
// RenumberHeaders

// Maps no valid import can produce: board 6 listed twice (the second entry keeps it at 6),
// board 9 twice (both entries move it), board 9 both moved and dropped; and a cycle of moves.
TEST_F(MessageBaseTest, RenumberRewritesMovedAndDroppedHeadersOnly) {
  // A header is looked up by the board it had, and once: in the cycle 1 to 2, 2 to 3, 3 to 1 none
  // is moved on again. Where a board is listed twice, the last entry that moves it decides, so 6
  // goes to 5 despite the later {6, 6}, and 9 goes to 8.
  const AreaTables tables =
      Tables({{3, 1}, {1, 2}, {2, 3}, {4, 4}, {6, 5}, {6, 6}, {9, 7}, {9, 8}}, {5, 9});
  const std::vector<MsgHeaderRecord> before = {
      SampleHeader(1, 1, 0x00, "A", 1),    SampleHeader(2, 2, 0x00, "B", 2),
      SampleHeader(3, 3, 0x00, "C", 3),    SampleHeader(4, 4, 0x00, "D", 4),
      SampleHeader(5, 5, 0x10, "E", 5),    SampleHeader(6, 5, 0x01, "F", 6),
      SampleHeader(7, 6, 0x00, "G", 7),    SampleHeader(8, 9, 0x02, "H", 8),
      SampleHeader(9, 0, 0x00, "I", 9),    SampleHeader(10, 201, 0x00, "J", 10),
      SampleHeader(11, 255, 0x00, "K", 11)};
  WriteHeaders(before, "partial header");
  // Starts as a copy, so that a header not changed below, such as those on boards 0, 201 and 255,
  // must come out byte for byte as it went in. Byte 24 holds the attributes, byte 26 the board.
  std::vector<MsgHeaderRecord> expected = before;
  expected[0].Bytes[26] = 2;
  expected[1].Bytes[26] = 3;
  expected[2].Bytes[26] = 1;
  // Board 5 is dropped: 0x10 | 0x01 = 0x11. The next header, already 0x01, stays as it is.
  expected[4].Bytes[24] = 0x11;
  // Moves to board 5, which is dropped, but is not marked deleted: the dropped boards are matched
  // against the old board.
  expected[6].Bytes[26] = 5;
  // Board 9 is both dropped and moved: 0x02 | 0x01 = 0x03, and the board becomes 8.
  expected[7].Bytes[24] = 0x03;
  expected[7].Bytes[26] = 8;

  MessageHeaders headers = OpenHeaders();
  // Planned before the renumbering, while the file still holds the old boards; afterwards the same
  // tables would give another plan.
  const HeaderPlan planned = PlanHeaders(headers, tables);
  const HeaderPlan done = RenumberHeaders(console_, headers, tables);

  EXPECT_EQ(HeaderBytes(), HeaderFileBytes(expected) + "partial header");
  EXPECT_EQ(done.Total, before.size());
  EXPECT_EQ(done.Moved, 5u);  // the header of board 9 both moves and is marked deleted
  EXPECT_EQ(done.Deleted, 2u);
  HeaderPlan::Boards deleted_on{};
  deleted_on[4] = 1;  // board 5: the header already marked deleted is not counted
  // Indexed by board less one, with the board the header had: the one moved from 9 to 8 counts at
  // index 8, not 7.
  deleted_on[8] = 1;
  EXPECT_EQ(done.DeletedOnBoard, deleted_on);
  EXPECT_EQ(planned, done);
}

// Whether the headers change, read only as far as the first header that does.
struct ChangeCase {
  const char* label;
  AreaTables tables;
  std::vector<int> boards;  // of the headers in order; a negative board: marked deleted
  bool changes;
  uint64_t reads;  // of MSGHDR.BBS: a window of up to 350 headers, then of up to 1,401
};

std::vector<int> Boards(size_t count, int board, int last) {
  std::vector<int> boards(count, board);
  boards.back() = last;
  return boards;
}

// If no board moves or is dropped, the tables alone answer and nothing is read. Of 1000 headers
// the first window takes 350 and the second the other 650, so a change in the last header costs 2
// reads.
std::vector<ChangeCase> ChangeCases() {
  return {
      {"NoBoardMovesOrIsDropped", Tables({{1, 1}, {2, 2}}, {}), {1, 2, 3}, false, 0},
      {"MovedBoardHoldsNoHeader", Tables({{5, 1}}, {}), {1, 2, 3}, false, 1},
      {"DroppedHeadersAreDeletedAlready", Tables({{1, 1}}, {3}), {1, -3, -3}, false, 1},
      {"FirstHeaderMoves", Tables({{1, 2}}, {}), Boards(1000, 1, 1), true, 1},
      {"LastHeaderIsDropped", Tables({{1, 1}}, {3}), Boards(1000, 1, 3), true, 2},
  };
}

class HeadersChangeTest : public MessageBaseTest,
                          public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(HeadersChangeTest, ReadsUpToTheFirstChange) {
  const ChangeCase& c = GetParam();
  std::vector<MsgHeaderRecord> headers;
  for (const int board : c.boards) {
    headers.push_back(SampleHeader(static_cast<int16_t>(headers.size() + 1),
                                   static_cast<uint8_t>(board < 0 ? -board : board),
                                   static_cast<uint8_t>(board < 0 ? 1 : 0)));
  }
  WriteHeaders(headers);
  host::SetFaultPlan({0, 0, "read " + inst_.MsgHdrFile.Text, false});

  MessageHeaders file = OpenHeaders();
  EXPECT_EQ(HeadersChange(file, c.tables), c.changes);
  // Has to stand before PlanHeaders, whose own reads would be counted too.
  EXPECT_EQ(host::CountedFileOperations(), c.reads);
  const HeaderPlan plan = PlanHeaders(file, c.tables);
  EXPECT_EQ(plan.Moved + plan.Deleted > 0, c.changes);
}

INSTANTIATE_TEST_SUITE_P(Bases, HeadersChangeTest, ::testing::ValuesIn(ChangeCases()),
                         Label<ChangeCase>);

TEST(DeletedMessageLines, OneLinePerBoardInEitherTense) {
  HeaderPlan plan;
  // The first and last index of the array: index 0 is board 1, index 199 board 200. A plan with no
  // deletions gives no lines.
  plan.DeletedOnBoard[0] = 1;
  plan.DeletedOnBoard[199] = 3;
  EXPECT_EQ(DeletedMessageLines(plan, Tense::kWillBe),
            (std::vector<std::string>{
                "1 Message On Board 1, Which Holds No Area, Is Marked Deleted",
                "3 Messages On Board 200, Which Holds No Area, Are Marked Deleted"}));
  EXPECT_EQ(DeletedMessageLines(plan, Tense::kWas),
            (std::vector<std::string>{
                "1 Message On Board 1, Which Held No Area, Was Marked Deleted",
                "3 Messages On Board 200, Which Held No Area, Were Marked Deleted"}));
  EXPECT_EQ(DeletedMessageLines(HeaderPlan{}, Tense::kWas), std::vector<std::string>{});
}

TEST_F(MessageBaseTest, UnchangedBaseIsNotWritten) {
  WriteHeaders({SampleHeader(1, 1), SampleHeader(2, 2), SampleHeader(3, 0), SampleHeader(4, 7)});
  const std::string before = HeaderBytes();
  // With the first write set to fail, even writing back the same bytes would show, which comparing
  // the file alone could not. Boards 0 and 7 are in no table, and the dropped boards 4 and 5 hold
  // no header.
  FailFirst("write", inst_.MsgHdrFile, EIO);

  MessageHeaders headers = OpenHeaders();
  RenumberHeaders(console_, headers, Tables({{1, 1}, {2, 2}, {3, 3}}, {4, 5}));

  EXPECT_EQ(HeaderBytes(), before);
}

struct ScreenCase {
  const char* label;
  bool areas_support;
  // The index pass draws its line one row further down, so its tests use `row` + 1.
  int row;
};

// The counter row of the header pass, with and without AREAS.BBS.
const ScreenCase kScreenCases[] = {{"WithAreasBbs", true, 17}, {"WithoutAreasBbs", false, 14}};

class RenumberScreenTest : public MessageBaseTest,
                           public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(RenumberScreenTest, ShowsTheStepAndEndsOnTheFinalCount) {
  const int row = GetParam().row;
  WriteHeaders({SampleHeader(1, 1), SampleHeader(2, 2), SampleHeader(3, 3)}, "xx");
  // The counter has a fixed row, set by whether AREAS.BBS is in use, while the lines above it
  // follow the cursor; starting three rows higher brings them into the layout checked below.
  console_.MoveTo(1, row - 3);

  MessageHeaders headers = OpenHeaders();
  // Just one header moves, yet the counter must reach 3: it goes by headers passed, not headers
  // changed.
  RenumberHeaders(console_, headers, Tables({{2, 1}}, {}, GetParam().areas_support));

  const std::string marker(1, kMarker);
  EXPECT_EQ(screen_.RowText(row - 3), marker + " ReIndexing     : MSGHDR.BBS   * DO NOT DISTURB *");
  EXPECT_EQ(screen_.ColourAt(31, row - 3), kNormalColour);
  // Column 32 is the blank before the first asterisk, column 50 the last asterisk.
  EXPECT_EQ(screen_.ColourAt(32, row - 3), kWarningColour);
  EXPECT_EQ(screen_.ColourAt(50, row - 3), kWarningColour);
  EXPECT_EQ(screen_.RowText(row - 2), marker + " Total Messages : 3");
  EXPECT_EQ(screen_.RowText(row - 1), "");
  EXPECT_EQ(screen_.RowText(row), marker + " Current Message: 3");
  EXPECT_EQ(screen_.ColourAt(1, row), kNormalColour);
  EXPECT_EQ(screen_.ColourAt(20, row), kNormalColour);
  EXPECT_EQ(screen_.colour(), kNormalColour);
  EXPECT_EQ(screen_.row(), row + 1);
  EXPECT_EQ(screen_.column(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, RenumberScreenTest, ::testing::ValuesIn(kScreenCases),
                         Label<ScreenCase>);

TEST_F(MessageBaseTest, RenumberOfAnEmptyBaseShowsNoCounter) {
  WriteHeaders({});
  MessageHeaders headers = OpenHeaders();
  RenumberHeaders(console_, headers, Tables({{2, 1}}, {3}));

  EXPECT_EQ(screen_.RowText(2), std::string(1, kMarker) + " Total Messages : 0");
  // Row 17 although the drawing began at row 1: the counter's place is fixed. With no header
  // passed, no figure follows the colon.
  EXPECT_EQ(screen_.RowText(17), std::string(1, kMarker) + " Current Message:");
  EXPECT_EQ(screen_.row(), 18);
  EXPECT_EQ(HeaderBytes(), "");
}

// A read that fails part way leaves MSGHDR.BBS whole as it was, and the counter shows how far
// the pass came.
TEST_F(MessageBaseTest, RenumberFailureLeavesTheHeadersAsTheyWere) {
  std::vector<MsgHeaderRecord> before;
  for (int i = 0; i < 1000; ++i) before.push_back(SampleHeader(static_cast<int16_t>(i + 1), 1));
  WriteHeaders(before);
  // 1000 headers do not fit the first window of 350, so the second read happens, and fails, after
  // part of the pass is done.
  host::SetFaultPlan({2, EIO, "read " + inst_.MsgHdrFile.Text, false});

  MessageHeaders headers = OpenHeaders();
  try {
    RenumberHeaders(console_, headers, Tables({{1, 2}}, {}));
    FAIL() << "no failure";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), 162);
    EXPECT_EQ(error.location(), "read " + inst_.MsgHdrFile.Text);
  }

  const std::string label = std::string(1, kMarker) + " Current Message: ";
  const std::string counter = screen_.RowText(17);
  ASSERT_TRUE(counter.starts_with(label)) << counter;
  const size_t done = std::stoul(counter.substr(label.size()));
  ASSERT_GT(done, 0u);
  ASSERT_LT(done, before.size());
  EXPECT_EQ(HeaderBytes(), HeaderFileBytes(before));
  EXPECT_EQ(test_support::ListDir(dir_.path()), (std::vector<std::string>{"MSGHDR.BBS"}));
}

// The step ends with its writes on disk: a failure to write the headers back is its own.
TEST_F(MessageBaseTest, RenumberReportsAFailedWriteBack) {
  WriteHeaders({SampleHeader(1, 1), SampleHeader(2, 2)});
  FailFirst("write", inst_.MsgHdrFile, ENOSPC);

  MessageHeaders headers = OpenHeaders();
  try {
    RenumberHeaders(console_, headers, Tables({{2, 1}, {1, 2}}, {}));
    FAIL() << "no failure";
  } catch (const RunError& error) {
    // A full disk (ENOSPC) comes out as code 101, where EIO gives 162 and EACCES 5.
    EXPECT_EQ(error.code(), 101);
    EXPECT_EQ(error.location(), "write " + inst_.MsgHdrFile.Text);
  }
}

// ---------------------------------------------------------------------------------------------
// RebuildMessageIndexes

// The index entries of one header, as the files hold them.
struct EntryCase {
  const char* label;
  MsgHeaderRecord header;
  std::string index;     // 3 bytes
  std::string to_index;  // the text, without its length byte
};

// The letters a to z over and over; 35 of them end in i, so a text cut or shifted by one shows.
std::string Recipient(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

std::vector<EntryCase> EntryCases() {
  using namespace std::string_literals;
  // An index entry is the number, low byte first, then the board: 0x0102 on board 3 gives 02 01
  // 03, and a deleted header has -1, FF FF, for its number. 0xEE has all bits but 0x01 and 0x10,
  // so it counts as neither deleted nor received. For a header that is both, the text says
  // received. The s suffix keeps the zero bytes, at which a plain literal would end.
  return {
      {"Active", SampleHeader(0x0102, 3, 0x00, "Sysop"), "\x02\x01\x03"s, "Sysop"},
      {"OtherBitsIgnored", SampleHeader(7, 200, 0xEE, "John Doe"), "\x07\x00\xC8"s, "John Doe"},
      {"Deleted", SampleHeader(9, 4, 0x01, "Sysop"), "\xFF\xFF\x04"s, "* Deleted *"},
      {"Received", SampleHeader(10, 5, 0x10, "Sysop"), "\x0A\x00\x05"s, "* Received *"},
      {"DeletedAndReceived", SampleHeader(11, 6, 0x11, "Sysop"), "\xFF\xFF\x06"s, "* Received *"},
      {"RecipientOf35", SampleHeader(12, 1, 0x00, Recipient(35)), "\x0C\x00\x01"s, Recipient(35)},
      {"EmptyRecipient", SampleHeader(13, 1, 0x00, ""), "\x0D\x00\x01"s, ""},
      {"NegativeNumberOnBoardZero", SampleHeader(-5, 0, 0x00, "X"), "\xFB\xFF\x00"s, "X"},
  };
}

class IndexEntryTest : public MessageBaseTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(IndexEntryTest, IsBuiltFromTheHeader) {
  // Placed second, so that its entries must land at the right offsets, 3 and 36.
  WriteHeaders({SampleHeader(1, 1, 0, "First"), GetParam().header});
  MessageHeaders headers = OpenHeaders();
  RebuildMessageIndexes(console_, inst_, headers, Tables({}, {}));

  EXPECT_EQ(ReadFile(inst_.MsgIdxFile.Text).substr(3), GetParam().index);
  // One length byte and 35 for the text, the unused ones zero.
  std::string to_index(36, '\0');
  to_index[0] = static_cast<char>(GetParam().to_index.size());
  to_index.replace(1, GetParam().to_index.size(), GetParam().to_index);
  EXPECT_EQ(ReadFile(inst_.MsgToIdxFile.Text).substr(36), to_index);
}

INSTANTIATE_TEST_SUITE_P(Headers, IndexEntryTest, ::testing::ValuesIn(EntryCases()),
                         Label<EntryCase>);

TEST_F(MessageBaseTest, RecipientLongerThan35IsCut) {
  MsgHeaderRecord header = SampleHeader(1, 1, 0, "");
  // Claims 60 characters where the field has 35; the 25 beyond must not reach the index.
  header.Bytes[MsgHeaderRecord::kRecipientOffset] = 60;
  for (size_t i = 0; i < 60; ++i) {
    header.Bytes[MsgHeaderRecord::kRecipientOffset + 1 + i] = static_cast<uint8_t>('A' + i % 26);
  }
  WriteHeaders({header});
  MessageHeaders headers = OpenHeaders();
  RebuildMessageIndexes(console_, inst_, headers, Tables({}, {}));

  // 0x23 is 35: the length byte is cut along with the text.
  std::string expected = "\x23";
  for (size_t i = 0; i < 35; ++i) expected += static_cast<char>('A' + i % 26);
  EXPECT_EQ(ReadFile(inst_.MsgToIdxFile.Text), expected);
}

struct SummaryCase {
  const char* label;
  std::vector<MsgHeaderRecord> headers;
  int16_t lowest, highest, active;
  std::vector<std::pair<int, int16_t>> per_board;  // the boards whose counter is not 0
};

std::vector<SummaryCase> SummaryCases() {
  // Lowest starts at 32000 and highest at 0, and a header only pulls them further: numbers all
  // above 32000 leave 32000, numbers all negative leave 0. Deleted headers count for these two, so
  // 20 and 500 win over the active 100 and 300, but not for the totals. Boards 0, 201 and 255 have
  // no counter of their own and appear in the active total alone.
  return {
      {"EmptyBase", {}, 32000, 0, 0, {}},
      {"AllAbove32000",
       {SampleHeader(32001, 1), SampleHeader(32767, 1), SampleHeader(32100, 2, 0x01)},
       32000,
       32767,
       2,
       {{1, 2}}},
      {"DeletedCountForLowestAndHighestOnly",
       {SampleHeader(500, 7, 0x01), SampleHeader(20, 7, 0x11), SampleHeader(100, 7),
        SampleHeader(300, 200, 0x10)},
       20,
       500,
       2,
       {{7, 1}, {200, 1}}},
      {"NegativeNumbers", {SampleHeader(-3, 1), SampleHeader(-1, 1)}, -3, 0, 2, {{1, 2}}},
      {"BoardsOutsideTheSlotsCountInTheTotalOnly",
       {SampleHeader(1, 0), SampleHeader(2, 201), SampleHeader(3, 255), SampleHeader(4, 1),
        SampleHeader(5, 0, 0x01)},
       1,
       5,
       4,
       {{1, 1}}},
  };
}

class SummaryTest : public MessageBaseTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryTest, CountsTheBase) {
  const SummaryCase& c = GetParam();
  WriteHeaders(c.headers);
  MessageHeaders headers = OpenHeaders();
  RebuildMessageIndexes(console_, inst_, headers, Tables({}, {}));

  MsgInfoRecord expected;
  expected.SetLowestNumber(c.lowest);
  expected.SetHighestNumber(c.highest);
  expected.SetActiveTotal(c.active);
  for (const auto& [board, count] : c.per_board) expected.SetActivePerBoard(board, count);
  EXPECT_EQ(ReadFile(inst_.MsgInfoFile.Text), Bytes(expected));
  EXPECT_EQ(ReadFile(inst_.MsgIdxFile.Text).size(), 3 * c.headers.size());
  EXPECT_EQ(ReadFile(inst_.MsgToIdxFile.Text).size(), 36 * c.headers.size());
}

INSTANTIATE_TEST_SUITE_P(Bases, SummaryTest, ::testing::ValuesIn(SummaryCases()),
                         Label<SummaryCase>);

TEST_F(MessageBaseTest, IndexFilesAreReplacedWholeAndKeepTheirMode) {
  WriteHeaders({SampleHeader(1, 1), SampleHeader(2, 2)}, "tail");
  namespace fs = std::filesystem;
  // The mode as the host keeps it (on Windows: the read-only attribute).
  std::vector<fs::perms> modes;
  for (const host::HostPath* path : {&inst_.MsgIdxFile, &inst_.MsgToIdxFile, &inst_.MsgInfoFile}) {
    // Far longer than the new files, so old bytes left at the end would show.
    WriteFile(path->Text, std::string(5000, 'o'));
    fs::permissions(path->Text, fs::perms(0640));
    modes.push_back(fs::status(path->Text).permissions());
  }
  MessageHeaders headers = OpenHeaders();
  RebuildMessageIndexes(console_, inst_, headers, Tables({}, {}));

  EXPECT_EQ(ReadFile(inst_.MsgIdxFile.Text).size(), 6u);
  EXPECT_EQ(ReadFile(inst_.MsgToIdxFile.Text).size(), 72u);
  EXPECT_EQ(ReadFile(inst_.MsgInfoFile.Text).size(), 406u);
  size_t next = 0;
  for (const host::HostPath* path : {&inst_.MsgIdxFile, &inst_.MsgToIdxFile, &inst_.MsgInfoFile}) {
    EXPECT_EQ(fs::status(path->Text).permissions(), modes[next++]) << path->Text;
  }
  EXPECT_EQ(ListDir(dir_.path()),
            (std::vector<std::string>{"MSGHDR.BBS", "MSGIDX.BBS", "MSGINFO.BBS", "MSGTOIDX.BBS"}));
  MsgHeaderRecord header;
  try {
    // The rebuild closes MSGHDR.BBS, so a read through the same object must fail, with code 103.
    headers.file().Read(0, header.Bytes);
    ADD_FAILURE() << "MSGHDR.BBS is still open";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), 103);
  }
}

// A failure part way leaves each index file either as it was or complete, never cut short.
struct IndexFaultCase {
  const char* label;
  std::string kind;
  // A pointer to member, as inst_ exists only once the fixture does, after the table of cases is
  // built.
  const host::HostPath Installation::*file;
  int error;
  int code;
  int replaced;  // how many of MSGTOIDX.BBS, MSGIDX.BBS, MSGINFO.BBS (in that order) are new
};

class IndexFaultTest : public MessageBaseTest,
                       public ::testing::WithParamInterface<IndexFaultCase> {};

TEST_P(IndexFaultTest, LeavesNoIndexCutShort) {
  const IndexFaultCase& c = GetParam();
  WriteHeaders({SampleHeader(1, 1), SampleHeader(2, 2), SampleHeader(3, 2, 0x01)});
  const std::vector<const host::HostPath*> files = {&inst_.MsgToIdxFile, &inst_.MsgIdxFile,
                                                    &inst_.MsgInfoFile};
  // Each old file holds its own path, so a file left alone is told from a new one and from its
  // neighbours.
  for (const host::HostPath* path : files) WriteFile(path->Text, "old " + path->Text);
  FailFirst(c.kind, inst_.*c.file, c.error);

  MessageHeaders headers = OpenHeaders();
  try {
    RebuildMessageIndexes(console_, inst_, headers, Tables({}, {}));
    FAIL() << "no failure";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), c.code);
  }

  const std::vector<size_t> new_sizes = {3 * 36, 3 * 3, 406};
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string bytes = ReadFile(files[i]->Text);
    if (static_cast<int>(i) < c.replaced) {
      EXPECT_EQ(bytes.size(), new_sizes[i]) << files[i]->Text;
    } else {
      EXPECT_EQ(bytes, "old " + files[i]->Text);
    }
  }
  EXPECT_EQ(ListDir(dir_.path()),
            (std::vector<std::string>{"MSGHDR.BBS", "MSGIDX.BBS", "MSGINFO.BBS", "MSGTOIDX.BBS"}));
}

// The counts give the order of the pass: a failure to create, read or write comes before anything
// is replaced; MSGTOIDX.BBS goes into place first, then MSGHDR.BBS is closed, then MSGIDX.BBS and
// last MSGINFO.BBS follow. Hence 1 file is new when the commit of MSGIDX.BBS fails and 2 when that
// of MSGINFO.BBS does.
INSTANTIATE_TEST_SUITE_P(
    Operations, IndexFaultTest,
    ::testing::Values(
        IndexFaultCase{"CreateIndex", "create", &Installation::MsgIdxFile, EACCES, 5, 0},
        IndexFaultCase{"ReadHeaders", "read", &Installation::MsgHdrFile, EIO, 162, 0},
        IndexFaultCase{"WriteToIndex", "write", &Installation::MsgToIdxFile, ENOSPC, 101, 0},
        IndexFaultCase{"CloseHeaders", "close", &Installation::MsgHdrFile, EIO, 162, 1},
        IndexFaultCase{"CommitIndex", "commit", &Installation::MsgIdxFile, EIO, 162, 1},
        IndexFaultCase{"CommitInfo", "commit", &Installation::MsgInfoFile, ENOSPC, 101, 2}),
    Label<IndexFaultCase>);

// A MSGTOIDX.BBS that holds already what the headers make of it: 2000 headers, more than the
// first window of a read takes.
class HeldToIndexTest : public MessageBaseTest {
 protected:
  static constexpr int kHeaders = 2000;

  void SetUp() override {
    MessageBaseTest::SetUp();
    std::vector<MsgHeaderRecord> headers;
    for (int i = 0; i < kHeaders; ++i) {
      // Mixes the three kinds of entry; where both 7 and 11 divide i, as at 77, the header is
      // deleted only.
      const uint8_t attributes = i % 7 == 0 ? 0x01 : i % 11 == 0 ? 0x10 : 0x00;
      headers.push_back(SampleHeader(static_cast<int16_t>(i + 1), static_cast<uint8_t>(1 + i % 9),
                                     attributes, Recipient(static_cast<size_t>(1 + i % 35))));
    }
    WriteHeaders(headers);
    // The first build writes the file, so the expected bytes are the program's own output.
    Rebuild();
    to_index_ = ReadFile(inst_.MsgToIdxFile.Text);
    ASSERT_EQ(to_index_.size(), size_t{36} * kHeaders);
  }

  void Rebuild() {
    // Opened anew each time, because the rebuild closes the headers it is given.
    MessageHeaders headers = OpenHeaders();
    RebuildMessageIndexes(console_, inst_, headers, Tables({}, {}));
  }

  std::string to_index_;  // as the headers make it
};

// It is read once and kept as it is: no new file is made for it (one would fail here), and a
// group counts it among its unchanged files with the size and checksum of its bytes. The
// counter goes through the headers as it does when the file is written.
TEST_F(HeldToIndexTest, IsReadAndKeptAsItIs) {
  FailFirst("create", inst_.MsgToIdxFile, EACCES);
  EXPECT_NO_THROW(Rebuild());
  EXPECT_EQ(ReadFile(inst_.MsgToIdxFile.Text), to_index_);

  // While the group lives, replacements wait in it as pending until Commit, and files found
  // unchanged are listed beside them.
  host::ReplacementGroup group;
  FailFirst("create", inst_.MsgToIdxFile, EACCES);
  Rebuild();
  const std::string target = host::ReplacementFinalPath(inst_.MsgToIdxFile);
  ASSERT_EQ(group.unchanged().size(), 1u);
  EXPECT_EQ(group.unchanged()[0].Target, target);
  EXPECT_EQ(group.unchanged()[0].Bytes.Size, to_index_.size());
  EXPECT_EQ(group.unchanged()[0].Bytes.Checksum, util::ChecksumOf(to_index_));
  EXPECT_EQ(group.pending().size(), 2u);  // MSGIDX.BBS and MSGINFO.BBS
  for (const host::PendingReplacement& pending : group.pending()) {
    EXPECT_NE(pending.Target, target);
  }
  EXPECT_EQ(screen_.RowText(18), std::string(1, kMarker) + " Reindexing Message Base (2000 )");
}

// Its read fails the pass, as a read of it for its checksum would: nothing is kept or replaced.
TEST_F(HeldToIndexTest, ReadFailureFailsThePass) {
  host::ReplacementGroup group;
  FailFirst("read", inst_.MsgToIdxFile, EIO);
  try {
    Rebuild();
    FAIL() << "no failure";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), 162);
  }
  EXPECT_TRUE(group.unchanged().empty());
  EXPECT_EQ(ReadFile(inst_.MsgToIdxFile.Text), to_index_);
}

// A MSGTOIDX.BBS that differs from what the headers make of it anywhere, or is not there, is
// written anew, whole.
struct StaleToIndexCase {
  const char* label;
  // Takes a copy, so the fixture's to_index_ stays whole for the final comparison. The lambdas
  // below capture nothing, which lets them convert to a plain function pointer.
  std::optional<std::string> (*spoil)(std::string bytes);  // nullopt: no file
};

class StaleToIndexTest : public HeldToIndexTest,
                         public ::testing::WithParamInterface<StaleToIndexCase> {};

TEST_P(StaleToIndexTest, IsWrittenAnew) {
  if (const std::optional<std::string> spoiled = GetParam().spoil(to_index_)) {
    WriteFile(inst_.MsgToIdxFile.Text, *spoiled);
  } else {
    std::filesystem::remove(inst_.MsgToIdxFile.Text);
  }
  {
    host::ReplacementGroup group;
    Rebuild();
    EXPECT_TRUE(group.unchanged().empty());
    const std::string target = host::ReplacementFinalPath(inst_.MsgToIdxFile);
    EXPECT_TRUE(std::any_of(group.pending().begin(), group.pending().end(),
                            [&](const host::PendingReplacement& p) { return p.Target == target; }));
    // Until this the new file is only pending; the comparison below needs it in place.
    group.Commit();
  }
  EXPECT_EQ(ReadFile(inst_.MsgToIdxFile.Text), to_index_);
}

// The bytes with one bit of byte `at` flipped. Not inlined: GCC's mingw builds at -O3 take the
// moved-from argument for a short string and warn of an overflow that cannot happen.
[[gnu::noinline]] std::string Flipped(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Spoils, StaleToIndexTest,
    ::testing::Values(
        StaleToIndexCase{"TextInALaterWindow",
                         [](std::string b) -> std::optional<std::string> {
                           // Byte 68401, the first character of the 1901st text, well into the
                           // file.
                           return Flipped(std::move(b), 36 * 1900 + 1);
                         }},
        StaleToIndexCase{"Length",
                         [](std::string b) -> std::optional<std::string> {
                           // Byte 180 is the length byte of the sixth record, which turns from 6
                           // to 7.
                           return Flipped(std::move(b), 36 * 5);
                         }},
        StaleToIndexCase{"PaddingOfTheLast",
                         [](std::string b) -> std::optional<std::string> {
                           // Taken before the move: arguments are evaluated in no fixed order, so
                           // b.size() beside std::move(b) could see an emptied string. The last
                           // text has 5 characters, so the last byte is padding.
                           const size_t last = b.size() - 1;
                           return Flipped(std::move(b), last);
                         }},
        StaleToIndexCase{
            "OneRecordShort",
            [](std::string b) -> std::optional<std::string> { return b.substr(0, b.size() - 36); }},
        StaleToIndexCase{
            "OneRecordMore",
            [](std::string b) -> std::optional<std::string> { return b + b.substr(0, 36); }},
        StaleToIndexCase{"TrailingByte",
                         [](std::string b) -> std::optional<std::string> { return b + "x"; }},
        StaleToIndexCase{"Empty",
                         [](std::string) -> std::optional<std::string> { return std::string(); }},
        StaleToIndexCase{"Missing",
                         [](std::string) -> std::optional<std::string> { return std::nullopt; }}),
    Label<StaleToIndexCase>);

class IndexScreenTest : public MessageBaseTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(IndexScreenTest, ShowsTheStepWithTheFinalCountInsideItsParentheses) {
  const int row = GetParam().row + 1;
  WriteHeaders({SampleHeader(1, 1), SampleHeader(2, 2), SampleHeader(3, 3), SampleHeader(4, 3)});
  MessageHeaders headers = OpenHeaders();
  RebuildMessageIndexes(console_, inst_, headers, Tables({}, {}, GetParam().areas_support));

  EXPECT_EQ(screen_.RowText(row), std::string(1, kMarker) + " Reindexing Message Base (4    )");
  // Offset 27 is column 28, just after the parenthesis; the figure is left-aligned in five places,
  // so up to 32767 fits without moving the closing one.
  EXPECT_EQ(screen_.RowText(row).find('4'), 27u);
  EXPECT_EQ(screen_.ColourAt(28, row), kNormalColour);
  EXPECT_EQ(screen_.row(), row + 1);
  EXPECT_EQ(screen_.column(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, IndexScreenTest, ::testing::ValuesIn(kScreenCases),
                         Label<ScreenCase>);

TEST_F(MessageBaseTest, IndexesOfAnEmptyBaseShowNoCounter) {
  WriteHeaders({});
  MessageHeaders headers = OpenHeaders();
  RebuildMessageIndexes(console_, inst_, headers, Tables({}, {}));

  EXPECT_EQ(screen_.RowText(18), std::string(1, kMarker) + " Reindexing Message Base (     )");
  // One row lower than after a pass with messages, which ends on row 19 here.
  EXPECT_EQ(screen_.row(), 20);
  EXPECT_EQ(ReadFile(inst_.MsgIdxFile.Text), "");
  EXPECT_EQ(ReadFile(inst_.MsgToIdxFile.Text), "");
}

// The two passes together over headers of dropped areas: marked deleted first, then indexed as
// deleted and not counted for their board, from the headers as the header pass left them and
// without reading MSGHDR.BBS again (a read would fail).
TEST_F(MessageBaseTest, DroppedAreaHeadersAreIndexedAsDeleted) {
  WriteHeaders(
      {SampleHeader(1, 2, 0, "Al"), SampleHeader(2, 3, 0, "Bo"), SampleHeader(3, 2, 0x01, "Cy")});
  // Board 2 is dropped while board 3 moves to 2, so headers of both kinds end on board 2: the
  // first and third deleted, the second active.
  const AreaTables tables = Tables({{3, 2}}, {2});
  // One object serves both passes: it carries the changed headers from the first to the second.
  MessageHeaders headers = OpenHeaders();
  RenumberHeaders(console_, headers, tables);
  // Armed after the renumbering, whose own read must succeed.
  FailFirst("read", inst_.MsgHdrFile, EIO);
  RebuildMessageIndexes(console_, inst_, headers, tables);

  using namespace std::string_literals;
  EXPECT_EQ(ReadFile(inst_.MsgIdxFile.Text), "\xFF\xFF\x02\x02\x00\x02\xFF\xFF\x02"s);
  const std::string to_index = ReadFile(inst_.MsgToIdxFile.Text);
  EXPECT_EQ(to_index.substr(0, 12), "\x0B* Deleted *");
  // The literal is split because B is a hex digit and would otherwise run on into the escape.
  EXPECT_EQ(to_index.substr(36, 3),
            "\x02"
            "Bo");
  EXPECT_EQ(to_index.substr(72, 12), "\x0B* Deleted *");
  MsgInfoRecord expected;
  // The deleted headers 1 and 3 still set the limits, while only header 2 counts as active.
  expected.SetLowestNumber(1);
  expected.SetHighestNumber(3);
  expected.SetActiveTotal(1);
  expected.SetActivePerBoard(2, 1);
  EXPECT_EQ(ReadFile(inst_.MsgInfoFile.Text), Bytes(expected));
}

}  // namespace
}  // namespace brdshufl
