/*
 * Compares the files of the message base with one another and adds a finding for each
 * disagreement, opening them read-only. One pass over MSGHDR.BBS sets each header against the
 * records at the same position in MSGIDX.BBS and MSGTOIDX.BBS, and gathers figures on the headers
 * not deleted. The board and summary checks work from those figures, so they come after the pass.
 * MSGTXT.BBS may be absent: the text ranges then go unchecked, and the caller is told so through a
 * note.
 */
#include "msgbase/message_base_check.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_errors.h"
#include "host/record_file.h"
#include "host/run_end.h"
#include "msgbase/message_base.h"
#include "msgbase/msg_header.h"
#include "msgbase/msg_index.h"

namespace brdshufl {
namespace {

constexpr std::string_view kHeaders = "MSGHDR.BBS";
constexpr std::string_view kIndex = "MSGIDX.BBS";
constexpr std::string_view kToIndex = "MSGTOIDX.BBS";
constexpr std::string_view kInfo = "MSGINFO.BBS";
constexpr std::string_view kReceivedText = "* Received *";
constexpr std::string_view kDeletedText = "* Deleted *";
constexpr size_t kNumbers = 65536;  // every 16-bit message number
// One slot for every value a Board byte can take, so a header's board indexes the array without a
// range check.
constexpr size_t kBoardBytes = 256;

// The texts MSGTOIDX.BBS may hold for `header`: one, or for a header both deleted and received
// either mark.
std::vector<std::string> ToIndexTexts(const MsgHeaderRecord& header) {
  // Has to come before the single-mark tests, which would otherwise accept just one of the two
  // marks.
  if (header.IsReceived() && header.IsDeleted()) {
    return {std::string(kReceivedText), std::string(kDeletedText)};
  }
  if (header.IsReceived()) return {std::string(kReceivedText)};
  if (header.IsDeleted()) return {std::string(kDeletedText)};
  return {header.Recipient()};
}

// The headers not deleted on one board.
struct BoardMessages {
  uint64_t Count = 0;
  uint64_t First = 0;      // the record of the first
  int16_t LastNumber = 0;  // the number of the last one read
};

class MessageBaseCheck {
 public:
  MessageBaseCheck(const Installation& inst, const BoardsInUse& boards, Findings& findings)
      : inst_(inst), boards_(boards), findings_(findings), number_first_(kNumbers, 0) {}

  // Meant for one call per object: the counts and first-seen numbers start empty in the
  // constructor and are not reset here. Returns whether MSGTXT.BBS exists, not whether the base is
  // free of findings.
  bool Run();

 private:
  void Add(std::string_view file, std::string where, std::string problem) {
    findings_.Add(std::string(file), std::move(where), std::move(problem));
  }
  std::optional<uint64_t> TextBlocks();
  void CheckCounts(uint64_t headers, uint64_t index, uint64_t to_index);
  void CheckHeader(uint64_t i, const MsgHeaderRecord& header);
  void CheckIndexEntry(uint64_t i, const MsgHeaderRecord& header, const MsgIndexRecord& entry);
  void CheckToIndexEntry(uint64_t i, const MsgHeaderRecord& header, const MsgToIndexRecord& entry);
  void CheckSummary();
  void CheckBoards();

  const Installation& inst_;
  const BoardsInUse& boards_;
  Findings& findings_;
  std::optional<uint64_t> text_blocks_;  // the whole blocks of MSGTXT.BBS, when it exists
  std::vector<uint32_t> number_first_;   // by number + 32768: 1 + the first record, or 0
  std::array<BoardMessages, kBoardBytes> on_board_{};  // headers not deleted, by Board byte
  uint64_t active_ = 0;
  std::optional<int16_t> lowest_, highest_;  // numbers of headers not deleted
};

// MSGTXT.BBS is only measured: a header's blocks must lie within it.
std::optional<uint64_t> MessageBaseCheck::TextBlocks() {
  int error = 0;
  auto texts = host::RecordFile::TryOpen(inst_.MsgTxtFile, kMsgTextBlockSize, error,
                                         host::RecordAccess::kReadOnly);
  if (!texts) {
    // Only a missing file is tolerated; any other error in opening it ends the check with a
    // RunError.
    if (error == host::kFileNotFound) return std::nullopt;
    throw RunError(error, host::FileLocation("open", inst_.MsgTxtFile));
  }
  const uint64_t blocks = texts->Count();
  texts->Close();
  return blocks;
}

bool MessageBaseCheck::Run() {
  const auto open = [](const host::HostPath& path, size_t size) {
    return host::RecordFile::Open(path, size, host::RecordAccess::kReadOnly);
  };
  host::RecordFile headers = open(inst_.MsgHdrFile, MsgHeaderRecord::kSize);
  host::RecordFile index = open(inst_.MsgIdxFile, MsgIndexRecord::kSize);
  host::RecordFile to_index = open(inst_.MsgToIdxFile, MsgToIndexRecord::kSize);
  text_blocks_ = TextBlocks();
  const uint64_t total = headers.Count();
  // Differing counts are reported once here, so the loop below can pass over index records that
  // are not there without a finding for each.
  CheckCounts(total, index.Count(), to_index.Count());
  CheckWholeRecords(headers, kHeaders, findings_);
  CheckWholeRecords(index, kIndex, findings_);
  CheckWholeRecords(to_index, kToIndex, findings_);

  MsgHeaderRecord header;
  MsgIndexRecord entry;
  MsgToIndexRecord to_entry;
  // The headers set the range: index records beyond the last header are not read, and show only in
  // the count finding.
  for (uint64_t i = 0; i < total; ++i) {
    headers.Read(i, header.Bytes);
    CheckHeader(i, header);
    if (i < index.Count()) {
      index.Read(i, entry.Bytes);
      CheckIndexEntry(i, header, entry);
    }
    if (i < to_index.Count()) {
      to_index.Read(i, to_entry.Bytes);
      CheckToIndexEntry(i, header, to_entry);
    }
  }
  headers.Close();
  index.Close();
  to_index.Close();
  // Both remaining checks need the figures of every header, so they cannot move into or ahead of
  // the loop.
  CheckBoards();
  CheckSummary();
  return text_blocks_.has_value();
}

void MessageBaseCheck::CheckCounts(uint64_t headers, uint64_t index, uint64_t to_index) {
  if (headers > kMaxHeaders) {
    Add(kHeaders, {},
        "Holds " + std::to_string(headers) + " Messages, More Than The " +
            std::to_string(kMaxHeaders) + " BRDSHUFL Can Renumber: Pack The Message Base");
  }
  // A shorter and a longer index file are reported alike, with no record named as the finding
  // concerns the whole file.
  for (const auto& [file, count] : {std::pair{kIndex, index}, std::pair{kToIndex, to_index}}) {
    if (count == headers) continue;
    Add(file, {},
        "Holds " + std::to_string(count) + " Records For The " + std::to_string(headers) +
            " Headers Of MSGHDR.BBS");
  }
}

void MessageBaseCheck::CheckHeader(uint64_t i, const MsgHeaderRecord& header) {
  // The sum is the block after the text's last one and may equal the file's block count. With 10
  // blocks, 2 blocks from block 8 give 10 and pass; 2 from block 9 give 11 and are reported.
  // Adding in 64 bits keeps the sum from wrapping. A header with no text blocks passes whatever
  // its first block says.
  if (text_blocks_ && header.TextBlockCount() > 0 &&
      uint64_t{header.FirstTextBlock()} + header.TextBlockCount() > *text_blocks_) {
    Add(kHeaders, RecordWhere(i),
        "Its Text Is " + std::to_string(header.TextBlockCount()) + " Blocks From Block " +
            std::to_string(header.FirstTextBlock()) + ", Past The " +
            std::to_string(*text_blocks_) + " Blocks Of MSGTXT.BBS");
  }
  // Deleted headers have their text range checked above but stay out of all the figures and number
  // checks below.
  if (header.IsDeleted()) return;
  ++active_;
  BoardMessages& board = on_board_[header.Board()];
  const int16_t number = header.Number();
  // Readers walk a board by number: one lower than the one before it on its board is lost.
  if (board.Count > 0 && number < board.LastNumber) {
    Add(kHeaders, RecordWhere(i),
        "Number " + std::to_string(number) + " Follows Number " + std::to_string(board.LastNumber) +
            " Of The Same Board");
  }
  // The count is tested before it grows, so First is set by the board's first header alone and
  // keeps its value.
  if (board.Count++ == 0) board.First = i;
  board.LastNumber = number;
  if (!lowest_ || number < *lowest_) lowest_ = number;
  if (!highest_ || number > *highest_) highest_ = number;
  // Shifts the signed number to an index from 0: -32768 uses slot 0 and 32767 slot 65535. The
  // table is shared by all boards, so the same number on two boards counts as a duplicate too.
  uint32_t& first = number_first_[static_cast<size_t>(number + 32768)];
  if (first != 0) {
    Add(kHeaders, RecordWhere(i),
        "Number " + std::to_string(number) + " Is Also The Number Of " + RecordWhere(first - 1) +
            ", And Neither Is Deleted");
  } else {
    // Stored one higher than the record, as 0 means not seen: record 0 is kept as 1. A later
    // duplicate does not overwrite it, so a third header with the number is also reported against
    // the first.
    first = static_cast<uint32_t>(i + 1);
  }
}

void MessageBaseCheck::CheckIndexEntry(uint64_t i, const MsgHeaderRecord& header,
                                       const MsgIndexRecord& entry) {
  const std::string stored = "Number " + std::to_string(entry.Number());
  // A deleted header calls for -1 in the index whatever its own number is; the board below has to
  // match in either case.
  if (header.IsDeleted() && entry.Number() != -1) {
    Add(kIndex, RecordWhere(i), stored + ", But Its Header Is Deleted, Which Makes It -1");
  } else if (!header.IsDeleted() && entry.Number() != header.Number()) {
    Add(kIndex, RecordWhere(i),
        stored + ", But Its Header Says Number " + std::to_string(header.Number()));
  }
  if (entry.Board() != header.Board()) {
    Add(kIndex, RecordWhere(i),
        "Board " + std::to_string(entry.Board()) + ", But Its Header Says Board " +
            std::to_string(header.Board()));
  }
}

void MessageBaseCheck::CheckToIndexEntry(uint64_t i, const MsgHeaderRecord& header,
                                         const MsgToIndexRecord& entry) {
  const std::vector<std::string> allowed = ToIndexTexts(header);
  // One matching text is enough, so a header both received and deleted passes with either mark.
  for (const std::string& text : allowed) {
    if (entry.Text() == text) return;
  }
  // ToIndexTexts returns one or two texts, so front and back name them all.
  std::string wanted = Quoted(allowed.front());
  if (allowed.size() > 1) wanted += " Or " + Quoted(allowed.back());
  Add(kToIndex, RecordWhere(i),
      "Says " + Quoted(entry.Text()) + ", But Its Header Calls For " + wanted);
}

void MessageBaseCheck::CheckBoards() {
  for (size_t board = 0; board < on_board_.size(); ++board) {
    const BoardMessages& messages = on_board_[board];
    // Goes through all 256 byte values, so messages on board 0 or above kBoardSlots are put to
    // boards_ as well. Boards with deleted messages only are skipped.
    if (messages.Count == 0 || boards_.Holds(static_cast<int64_t>(board))) continue;
    const std::string count = std::to_string(messages.Count);
    const bool one = messages.Count == 1;
    Add(kHeaders, {},
        count + (one ? " Message Not Deleted Is" : " Messages Not Deleted Are") + " On Board " +
            std::to_string(board) + ", Which " + boards_.UnusedReason(static_cast<int64_t>(board)) +
            (one ? ": " : "; The First Is ") + RecordWhere(messages.First));
  }
}

void MessageBaseCheck::CheckSummary() {
  host::RecordFile file = host::RecordFile::Open(inst_.MsgInfoFile, MsgInfoRecord::kSize,
                                                 host::RecordAccess::kReadOnly);
  // No whole record means there is no summary to compare, so the size is the one finding and the
  // checks below are left out.
  if (file.Count() == 0) {
    Add(kInfo, {},
        "Holds " + std::to_string(file.TrailingByteCount()) + " Bytes, Too Few For The " +
            std::to_string(MsgInfoRecord::kSize) + " Of Its Summary");
    file.Close();
    return;
  }
  MsgInfoRecord info;
  file.Read(0, info.Bytes);
  file.Close();
  if (static_cast<uint64_t>(info.ActiveTotal()) != active_) {
    Add(kInfo, "Active Total",
        "Says " + std::to_string(info.ActiveTotal()) + ", But " + std::to_string(active_) +
            " Messages Are Not Deleted");
  }
  // The summary has counts for boards 1 to kBoardSlots only. on_board_ is indexed by the board
  // number itself, with no shift by one.
  for (int board = 1; board <= kBoardSlots; ++board) {
    const uint64_t count = on_board_[static_cast<size_t>(board)].Count;
    const int16_t stored = info.ActivePerBoard(board);
    // A negative stored count is reported even for a board without messages.
    if (stored < 0 || static_cast<uint64_t>(stored) != count) {
      Add(kInfo, "Board " + std::to_string(board),
          "Counts " + std::to_string(stored) + " Messages Not Deleted, But MSGHDR.BBS Holds " +
              std::to_string(count));
    }
  }
  // The stored range may be wider than the real one but not narrower. With numbers 5 to 90 in use,
  // a summary of 1 to 100 passes, while a lowest of 6 or a highest of 89 is reported. Both checks
  // are skipped when every header is deleted, as there is no number to compare.
  if (lowest_ && info.LowestNumber() > *lowest_) {
    Add(kInfo, "Lowest Number",
        "Says " + std::to_string(info.LowestNumber()) + ", Above " + std::to_string(*lowest_) +
            ", The Lowest Number Of A Message Not Deleted");
  }
  if (highest_ && info.HighestNumber() < *highest_) {
    Add(kInfo, "Highest Number",
        "Says " + std::to_string(info.HighestNumber()) + ", Below " + std::to_string(*highest_) +
            ", The Highest Number Of A Message Not Deleted");
  }
}

}  // namespace

bool CheckMessageBase(const Installation& inst, const BoardsInUse& boards, Findings& findings) {
  // A new object for each call, so no figures carry over from an earlier check.
  return MessageBaseCheck(inst, boards, findings).Run();
}

void CheckMessageBaseStep(StepCheck& check) {
  if (!check.MessageBaseFound) {
    // What could not be checked goes to Notes, apart from the findings. Without the directory, the
    // check itself is not started.
    check.Notes.emplace_back("The Message Base Is Not Checked, As Its Directory Cannot Be Found");
  } else if (!CheckMessageBase(check.Inst, check.Boards, check.Findings)) {
    check.Notes.emplace_back(
        "MSGTXT.BBS Does Not Exist: The Texts Of The Messages Are Not Checked");
  }
}

}  // namespace brdshufl
