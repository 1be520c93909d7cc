// RebuildMessageIndexes: MSGIDX.BBS, MSGTOIDX.BBS and MSGINFO.BBS regenerated in one pass over
// MSGHDR.BBS.
#include <array>
#include <string>
#include <string_view>

#include "msgbase/message_base.h"
#include "msgbase/msg_header.h"
#include "msgbase/msg_index.h"
#include "msgbase/progress_counter.h"
#include "util/le_bytes.h"

namespace brdshufl {
namespace {

constexpr int kCounterColumn = 28;
constexpr std::string_view kReceivedText = "* Received *";
constexpr std::string_view kDeletedText = "* Deleted *";
// LowestNumber starts here and not at 32767, the largest message number: the summary the DOS
// program wrote, which the BBS has always read, says 32000 for a base numbered above it.
constexpr int kLowestNumberStart = 32000;

MsgIndexRecord IndexEntryOf(const MsgHeaderRecord& header) {
  MsgIndexRecord entry;
  entry.SetNumber(header.IsDeleted() ? int16_t{-1} : header.Number());
  entry.SetBoard(header.Board());
  return entry;
}

// The bytes after the text stay 0.
MsgToIndexRecord ToIndexEntryOf(const MsgHeaderRecord& header) {
  MsgToIndexRecord entry;
  if (header.IsReceived()) {
    entry.SetText(kReceivedText);
  } else if (header.IsDeleted()) {
    entry.SetText(kDeletedText);
  } else {
    entry.SetText(util::GetPascalString(header.Bytes, MsgHeaderRecord::kRecipientOffset,
                                        MsgHeaderRecord::kRecipientCapacity));
  }
  return entry;
}

// The MSGINFO.BBS summary, gathered header by header.
class MessageSummary {
 public:
  void Add(const MsgHeaderRecord& header) {
    if (!header.IsDeleted()) {
      ++active_total_;
      // Boards outside 1 to 200 have no slot of their own; they count in the total only.
      if (header.Board() >= 1 && header.Board() <= kBoardSlots) {
        ++active_per_board_[static_cast<size_t>(header.Board() - 1)];
      }
    }
    if (header.Number() < lowest_) lowest_ = header.Number();
    if (header.Number() > highest_) highest_ = header.Number();
  }

  MsgInfoRecord Record() const {
    MsgInfoRecord record;
    record.SetLowestNumber(static_cast<int16_t>(lowest_));
    record.SetHighestNumber(static_cast<int16_t>(highest_));
    record.SetActiveTotal(static_cast<int16_t>(active_total_));
    for (int board = 1; board <= kBoardSlots; ++board) {
      record.SetActivePerBoard(
          board, static_cast<int16_t>(active_per_board_[static_cast<size_t>(board - 1)]));
    }
    return record;
  }

 private:
  int lowest_ = kLowestNumberStart;
  int highest_ = 0;
  int active_total_ = 0;
  std::array<int, kBoardSlots> active_per_board_{};
};

}  // namespace

void RebuildMessageIndexes(Console& console, const Installation& inst, MessageHeaders& headers,
                           const AreaTables& tables) {
  const int row = HeaderCounterRow(tables.AreasSupport) + 1;
  console.MoveTo(1, row);
  console.WriteStep(" Reindexing Message Base (     )");

  auto index_file = host::RecordFile::CreateReplacement(inst.MsgIdxFile, MsgIndexRecord::kSize);
  auto to_index_file =
      host::RecordFile::CreateReplacement(inst.MsgToIdxFile, MsgToIndexRecord::kSize);
  auto info_file = host::RecordFile::CreateReplacement(inst.MsgInfoFile, MsgInfoRecord::kSize);
  MessageSummary summary;
  {
    ProgressCounter counter(console, kCounterColumn, row);
    const uint64_t total = headers.Count();
    MsgHeaderRecord header;
    for (uint64_t i = 0; i < total; ++i) {
      counter.Update(static_cast<long>(i + 1));
      headers.file().Read(i, header.Bytes);
      summary.Add(header);
      to_index_file.Append(ToIndexEntryOf(header).Bytes);
      index_file.Append(IndexEntryOf(header).Bytes);
    }
    counter.Finish();
  }
  info_file.Append(summary.Record().Bytes);

  to_index_file.Commit();
  headers.file().Close();
  index_file.Commit();
  info_file.Commit();
  console.WriteLine();
}

}  // namespace brdshufl
