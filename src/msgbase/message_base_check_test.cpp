/*
 * Damages a consistent message base in one place at a time and compares the finding lines with
 * those expected. RebuildMessageIndexes makes the three index files from six sample headers; they
 * are read back into a Base in memory, changed there, written out again and given to
 * CheckMessageBase. Since the starting files come from the import's own code, the case without
 * damage also holds the import and the check to one format. The tests after the table of cases
 * cover forms that must give no finding, an empty base, too many headers and a file that does not
 * open.
 */
#include "msgbase/message_base_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/scratch.h"
#include "fixtures/findings.h"
#include "fixtures/header_samples.h"
#include "host/capture_screen.h"
#include "host/directory_listing.h"
#include "host/keyboard.h"
#include "msgbase/message_base.h"
#include "msgbase/msg_index.h"

namespace brdshufl {
namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// Bits of the attribute byte given to SampleHeader; a header may carry both, 0x01 | 0x10 = 0x11.
constexpr uint8_t kDeleted = 0x01;
constexpr uint8_t kReceived = 0x10;

// Six messages on boards 1 to 3 (board 4 is an empty slot), of each kind the indexes tell
// apart, each with its own text block.
std::vector<MsgHeaderRecord> SixHeaders() {
  // Numbers rise on each board, so the undamaged base has no order finding. Not deleted are 10 and
  // 12 on board 1, 14 on board 2 and 20 on board 3: a total of 4, with 10 the lowest and 20 the
  // highest, the figures the MSGINFO.BBS cases below are set against.
  std::vector<MsgHeaderRecord> headers = {
      SampleHeader(10, 1, 0, "Al", 1),         SampleHeader(11, 2, kDeleted, "Bo", 2),
      SampleHeader(12, 1, kReceived, "Cy", 3), SampleHeader(13, 3, kDeleted | kReceived, "Di", 4),
      SampleHeader(14, 2, 0, "Ed", 5),         SampleHeader(20, 3, 0, "Fay", 6)};
  // A recipient whose length byte says more than the field's 35 characters.
  headers[4].Bytes[MsgHeaderRecord::kRecipientOffset] = 40;
  // Header i takes block i alone, so the six texts fill blocks 0 to 5 exactly. With text_blocks
  // cut to 4, the headers at 4 and 5 are the ones that reach too far.
  for (size_t i = 0; i < headers.size(); ++i) {
    headers[i].SetTextBlocks(static_cast<uint16_t>(i), 1);
  }
  return headers;
}

// The message base in one directory, its files as bytes to damage.
struct Base {
  std::vector<MsgHeaderRecord> headers = SixHeaders();
  std::string index, to_index, info;
  // Just enough for the six texts: one block more asked of the last header is already a finding.
  size_t text_blocks = 6;
};

// Copies record i out of the file's bytes. Nothing checks the range: the string must hold at least
// (i + 1) * Record::kSize bytes.
template <typename Record>
Record RecordAt(const std::string& bytes, size_t i) {
  Record record;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * Record::kSize), Record::kSize,
              record.Bytes.begin());
  return record;
}

// Overwrites record i in place and cannot lengthen the string, so the record must be there
// already.
template <typename Record>
void PutRecord(std::string& bytes, size_t i, const Record& record) {
  std::copy(record.Bytes.begin(), record.Bytes.end(),
            bytes.begin() + static_cast<std::ptrdiff_t>(i * Record::kSize));
}

// One damage and the exact lines it must give, in their order; a finding too many fails the case
// as much as one missing.
struct BaseCase {
  const char* label;
  std::function<void(Base&)> damage;  // the indexes given are those the import writes
  std::vector<std::string> findings;
  std::vector<int> boards = {1, 2, 3};
};

void PrintTo(const BaseCase& c, std::ostream* os) { *os << c.label; }

class MessageBaseCheckTest : public ::testing::TestWithParam<BaseCase> {
 protected:
  void SetUp() override { PlaceMessageBase(inst_, {dir_.path() + "/", 0}); }

  // The indexes of `base.headers` as the import writes them.
  void WriteIndexesOf(Base& base) {
    WriteFile(inst_.MsgHdrFile.Text, HeaderFileBytes(base.headers));
    host::CaptureScreen screen;
    host::ScriptedKeyboard keyboard("");
    Console console(screen, keyboard);
    MessageHeaders headers(host::RecordFile::Open(inst_.MsgHdrFile, MsgHeaderRecord::kSize));
    RebuildMessageIndexes(console, inst_, headers, AreaTables{});
    base.index = ReadFile(inst_.MsgIdxFile.Text);
    base.to_index = ReadFile(inst_.MsgToIdxFile.Text);
    base.info = ReadFile(inst_.MsgInfoFile.Text);
  }

  void Write(const Base& base) {
    WriteFile(inst_.MsgHdrFile.Text, HeaderFileBytes(base.headers));
    WriteFile(inst_.MsgIdxFile.Text, base.index);
    WriteFile(inst_.MsgToIdxFile.Text, base.to_index);
    WriteFile(inst_.MsgInfoFile.Text, base.info);
    WriteFile(inst_.MsgTxtFile.Text, std::string(base.text_blocks * kMsgTextBlockSize, 'T'));
    // The check is a run of its own, on the files as written here.
    host::ForgetDirectories();
  }

  // `texts_checked` is the return value expected: false where MSGTXT.BBS is absent. A wrong one
  // fails the test, yet the findings are still returned for the caller's own comparison.
  std::vector<std::string> Check(const std::vector<int>& boards, bool texts_checked = true) {
    Findings findings;
    EXPECT_EQ(CheckMessageBase(inst_, BoardsHolding(boards), findings), texts_checked);
    return FindingLines(findings);
  }

  TempDir dir_;
  Installation inst_;
};

TEST_P(MessageBaseCheckTest, FindsEachFaultByFileAndRecord) {
  const BaseCase& c = GetParam();
  Base base;
  // The order matters: the indexes are made before the damage, so a header changed by the case no
  // longer agrees with them.
  WriteIndexesOf(base);
  c.damage(base);
  Write(base);
  EXPECT_EQ(Check(c.boards), c.findings);
}

// Changes the headers after the indexes were made from them.
std::function<void(Base&)> OnHeader(size_t i, std::function<void(MsgHeaderRecord&)> change) {
  // Captured by value, because the function returned runs long after this call has ended.
  return [i, change](Base& base) { change(base.headers[i]); };
}

// The pointer to member chooses which of the Base's byte strings is damaged. The record is copied
// out, changed and put back, so the length of the file stays as it was.
template <typename Record>
std::function<void(Base&)> OnRecord(std::string Base::*file, size_t i,
                                    std::function<void(Record&)> change) {
  return [file, i, change](Base& base) {
    Record record = RecordAt<Record>(base.*file, i);
    change(record);
    PutRecord(base.*file, i, record);
  };
}

auto OnIndex(size_t i, std::function<void(MsgIndexRecord&)> change) {
  return OnRecord<MsgIndexRecord>(&Base::index, i, std::move(change));
}
// The lambda keeps only the view, so the text must outlive the test; the cases below pass string
// literals, which do.
auto OnToIndex(size_t i, std::string_view text) {
  return OnRecord<MsgToIndexRecord>(&Base::to_index, i,
                                    [text](MsgToIndexRecord& entry) { entry.SetText(text); });
}
auto OnInfo(std::function<void(MsgInfoRecord&)> change) {
  return OnRecord<MsgInfoRecord>(&Base::info, 0, std::move(change));
}

// Indexes given to the helpers count from 0 but the findings name records from 1: OnIndex(2, ...)
// damages what is reported as Record 3. Each label becomes part of a test name, so it has to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, MessageBaseCheckTest,
    ::testing::Values(
        BaseCase{"AsTheImportWritesIt", [](Base&) {}, {}},
        BaseCase{"IndexEntryWithWrongBoard",
                 OnIndex(2, [](MsgIndexRecord& entry) { entry.SetBoard(3); }),
                 {"MSGIDX.BBS Record 3: Board 3, But Its Header Says Board 1"}},
        BaseCase{"IndexEntryWithWrongNumber",
                 OnIndex(0, [](MsgIndexRecord& entry) { entry.SetNumber(9); }),
                 {"MSGIDX.BBS Record 1: Number 9, But Its Header Says Number 10"}},
        BaseCase{"LiveHeaderIndexedAsDeleted",
                 OnIndex(5, [](MsgIndexRecord& entry) { entry.SetNumber(-1); }),
                 {"MSGIDX.BBS Record 6: Number -1, But Its Header Says Number 20"}},
        BaseCase{"DeletedHeaderIndexEntryNotMinusOne",
                 OnIndex(1, [](MsgIndexRecord& entry) { entry.SetNumber(11); }),
                 {"MSGIDX.BBS Record 2: Number 11, But Its Header Is Deleted, Which Makes It -1"}},
        BaseCase{"MissingIndexRecord",
                 [](Base& base) { base.index.resize(5 * MsgIndexRecord::kSize); },
                 {"MSGIDX.BBS: Holds 5 Records For The 6 Headers Of MSGHDR.BBS"}},
        BaseCase{"PartialIndexRecord",
                 [](Base& base) { base.index += "xy"; },
                 {"MSGIDX.BBS Record 7: Holds Only 2 Of Its 3 Bytes: The File Ends In A Partial "
                  "Record"}},
        BaseCase{"NoRecipientIndex",
                 [](Base& base) { base.to_index.clear(); },
                 {"MSGTOIDX.BBS: Holds 0 Records For The 6 Headers Of MSGHDR.BBS"}},
        BaseCase{"RecipientIndexOfAnotherName",
                 OnToIndex(0, "Bob"),
                 {"MSGTOIDX.BBS Record 1: Says \"Bob\", But Its Header Calls For \"Al\""}},
        BaseCase{"ReceivedMessageIndexedByName",
                 OnToIndex(2, "Cy"),
                 {"MSGTOIDX.BBS Record 3: Says \"Cy\", But Its Header Calls For \"* Received *\""}},
        BaseCase{"DeletedMessageIndexedByName",
                 OnToIndex(1, "Bo"),
                 {"MSGTOIDX.BBS Record 2: Says \"Bo\", But Its Header Calls For \"* Deleted *\""}},
        BaseCase{"DeletedAndReceivedIndexedByName",
                 OnToIndex(3, "Di"),
                 {"MSGTOIDX.BBS Record 4: Says \"Di\", But Its Header Calls For \"* Received *\" "
                  "Or \"* Deleted *\""}},
        BaseCase{"WrongPerBoardCount",
                 OnInfo([](MsgInfoRecord& summary) { summary.SetActivePerBoard(2, 5); }),
                 {"MSGINFO.BBS Board 2: Counts 5 Messages Not Deleted, But MSGHDR.BBS Holds 1"}},
        BaseCase{"CountOnAnEmptySlot",
                 OnInfo([](MsgInfoRecord& summary) { summary.SetActivePerBoard(200, -1); }),
                 {"MSGINFO.BBS Board 200: Counts -1 Messages Not Deleted, But MSGHDR.BBS Holds "
                  "0"}},
        BaseCase{"WrongActiveTotal",
                 OnInfo([](MsgInfoRecord& summary) { summary.SetActiveTotal(6); }),
                 {"MSGINFO.BBS Active Total: Says 6, But 4 Messages Are Not Deleted"}},
        BaseCase{"LowestNumberAboveTheLowestInUse",
                 OnInfo([](MsgInfoRecord& summary) { summary.SetLowestNumber(11); }),
                 {"MSGINFO.BBS Lowest Number: Says 11, Above 10, The Lowest Number Of A Message "
                  "Not Deleted"}},
        BaseCase{"HighestNumberBelowTheHighestInUse",
                 OnInfo([](MsgInfoRecord& summary) { summary.SetHighestNumber(19); }),
                 {"MSGINFO.BBS Highest Number: Says 19, Below 20, The Highest Number Of A "
                  "Message Not Deleted"}},
        BaseCase{"SummaryCutShort",
                 [](Base& base) { base.info.resize(10); },
                 {"MSGINFO.BBS: Holds 10 Bytes, Too Few For The 406 Of Its Summary"}},
        BaseCase{"TwoLiveHeadersWithOneNumber",
                 OnHeader(4, [](MsgHeaderRecord& header) { header.SetNumber(10); }),
                 {"MSGHDR.BBS Record 5: Number 10 Is Also The Number Of Record 1, And Neither Is "
                  "Deleted",
                  "MSGIDX.BBS Record 5: Number 14, But Its Header Says Number 10"}},
        // Every file agrees with every other, yet a reader that walks board 1 by number loses
        // a message.
        BaseCase{"TwoHeadersOfABoardSwappedWithTheirIndexRecords",
                 [](Base& base) {
                   // Headers 0 and 2 are numbers 10 and 12 of board 1. With their index records
                   // exchanged too, the three index files still match, since the counts do not
                   // depend on order; only 12 standing before 10 is left to find.
                   std::swap(base.headers[0], base.headers[2]);
                   for (auto [file, size] : {std::pair{&Base::index, MsgIndexRecord::kSize},
                                             std::pair{&Base::to_index, MsgToIndexRecord::kSize}}) {
                     std::string& bytes = base.*file;
                     // Exchanges records 0 and 2: bytes 0 to 2 with 6 to 8 in MSGIDX.BBS, bytes 0
                     // to 35 with 72 to 107 in MSGTOIDX.BBS.
                     std::swap_ranges(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(2 * size));
                   }
                 },
                 {"MSGHDR.BBS Record 3: Number 10 Follows Number 12 Of The Same Board"}},
        // Deleted headers are no part of a board's order.
        BaseCase{"DeletedHeaderOutOfOrder",
                 OnHeader(1, [](MsgHeaderRecord& header) { header.SetNumber(99); }),
                 {}},
        // A deleted message may keep the number of one that is not.
        BaseCase{"DeletedHeaderSharesANumber",
                 OnHeader(1, [](MsgHeaderRecord& header) { header.SetNumber(10); }),
                 {}},
        BaseCase{"MessagesOnAnEmptySlot",
                 [](Base& base) {
                   // Header 1 is deleted, so the finding counts 2 messages and not 3.
                   for (const size_t i : {size_t{0}, size_t{1}, size_t{5}}) base.headers[i].SetBoard(4);
                   base.index.clear();
                   // Left in place, the summary would add a line for each of boards 1, 3 and 4,
                   // whose counts no longer hold. Too short a file gives one line instead.
                   base.info.clear();
                 },
                 {"MSGIDX.BBS: Holds 0 Records For The 6 Headers Of MSGHDR.BBS",
                  "MSGHDR.BBS: 2 Messages Not Deleted Are On Board 4, Which Holds No Area; The "
                  "First Is Record 1",
                  "MSGINFO.BBS: Holds 0 Bytes, Too Few For The 406 Of Its Summary"}},
        BaseCase{"MessageOnNoBoard",
                 [](Base& base) {
                   // The summary is kept here: its total of 4 still holds, as it takes in messages
                   // on any board, while its count of 1 for board 3 no longer does.
                   base.headers[5].SetBoard(0);
                   base.index.clear();
                 },
                 {"MSGIDX.BBS: Holds 0 Records For The 6 Headers Of MSGHDR.BBS",
                  "MSGHDR.BBS: 1 Message Not Deleted Is On Board 0, Which Is None Of The 200 "
                  "Boards: Record 6",
                  "MSGINFO.BBS Board 3: Counts 1 Messages Not Deleted, But MSGHDR.BBS Holds 0"}},
        BaseCase{"TextBlocksPastTheEndOfTheTexts",
                 [](Base& base) {
                   base.headers[5].SetTextBlocks(5, 2);
                   base.headers[2].SetTextBlocks(65535, 0);  // no text: nothing to reach
                 },
                 {"MSGHDR.BBS Record 6: Its Text Is 2 Blocks From Block 5, Past The 6 Blocks Of "
                  "MSGTXT.BBS"}},
        BaseCase{"TextsCutShort",
                 [](Base& base) { base.text_blocks = 4; },
                 {"MSGHDR.BBS Record 5: Its Text Is 1 Blocks From Block 4, Past The 4 Blocks Of "
                  "MSGTXT.BBS",
                  "MSGHDR.BBS Record 6: Its Text Is 1 Blocks From Block 5, Past The 4 Blocks Of "
                  "MSGTXT.BBS"}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// What the BBS and other tools write is no fault: a lowest number of 0, a highest far above the
// numbers in use, "* Deleted *" for a message both deleted and received, any bytes after a
// text, and no MSGTXT.BBS at all.
TEST_F(MessageBaseCheckTest, TheFormsOtherProgramsWriteCheckClean) {
  Base base;
  WriteIndexesOf(base);
  PutRecord(base.to_index, 3, [] {
    MsgToIndexRecord entry;
    // The fill has to come first; after SetText it would wipe out the length and the text.
    entry.Bytes.fill('#');
    entry.SetText("* Deleted *");
    return entry;
  }());
  MsgInfoRecord info = RecordAt<MsgInfoRecord>(base.info, 0);
  // 0 is below 10 and 32767 above 20. Only limits that shut out a number in use are findings,
  // which is why these wide ones pass.
  info.SetLowestNumber(0);
  info.SetHighestNumber(32767);
  PutRecord(base.info, 0, info);
  Write(base);
  // Write has just made this file, so it is taken away afterwards; the check of the texts is then
  // left out and false returned.
  std::filesystem::remove(inst_.MsgTxtFile.Text);
  EXPECT_EQ(Check({1, 2, 3}, false), std::vector<std::string>{});
}

// With no message in use any lowest number will do: 32767 is common in an empty base.
TEST_F(MessageBaseCheckTest, AnEmptyBaseTakesAnyLowestNumber) {
  Base base;
  base.headers.clear();
  WriteIndexesOf(base);
  MsgInfoRecord info = RecordAt<MsgInfoRecord>(base.info, 0);
  info.SetLowestNumber(32767);
  PutRecord(base.info, 0, info);
  Write(base);
  EXPECT_EQ(Check({}), std::vector<std::string>{});
}

TEST_F(MessageBaseCheckTest, MoreHeadersThanTheImportRenumbers) {
  Base base;
  // Deleted headers are left out of the checks for shared numbers, order and areas, so 32768
  // copies of one header, all on block 0, leave the count as the single finding.
  MsgHeaderRecord deleted = SampleHeader(1, 1, kDeleted);
  deleted.SetTextBlocks(0, 1);
  base.headers.assign(kMaxHeaders + 1, deleted);
  WriteIndexesOf(base);
  base.text_blocks = 1;
  Write(base);
  EXPECT_EQ(Check({1}), std::vector<std::string>{
                            "MSGHDR.BBS: Holds 32768 Messages, More Than The 32767 BRDSHUFL Can "
                            "Renumber: Pack The Message Base"});
}

TEST_F(MessageBaseCheckTest, AFileThatDoesNotOpenIsARunError) {
  Base base;
  WriteIndexesOf(base);
  Write(base);
  std::filesystem::remove(inst_.MsgInfoFile.Text);
  // Write cleared the remembered directories before the file was removed; cleared again, they
  // cannot still list it.
  host::ForgetDirectories();
  Findings findings;
  try {
    CheckMessageBase(inst_, BoardsHolding({1, 2, 3}), findings);
    FAIL() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), host::kFileNotFound);
    EXPECT_EQ(error.location(), "open " + inst_.MsgInfoFile.Text);
  }
}

}  // namespace
}  // namespace brdshufl
