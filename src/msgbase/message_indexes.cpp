// RebuildMessageIndexes: MSGIDX.BBS, MSGTOIDX.BBS and MSGINFO.BBS regenerated from the index
// entries of the headers, gathered by the header pass or read here.
#include <algorithm>
#include <array>
#include <cstring>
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

// The text of the MSGTOIDX.BBS entry of `header`.
std::string_view ToIndexTextOf(const MsgHeaderRecord& header) {
  if (header.IsReceived()) return kReceivedText;
  if (header.IsDeleted()) return kDeletedText;
  return util::GetPascalString(header.Bytes, MsgHeaderRecord::kRecipientOffset,
                               MsgHeaderRecord::kRecipientCapacity);
}

// The index entries of every header of `headers`, read from the first one.
IndexEntries ReadEntries(host::RecordFile& headers) {
  IndexEntries entries;
  const uint64_t total = headers.Count();
  MsgHeaderRecord header;
  for (uint64_t i = 0; i < total; ++i) {
    headers.Read(i, header.Bytes);
    entries.Add(header);
  }
  return entries;
}

}  // namespace

void IndexEntries::Add(const MsgHeaderRecord& header) {
  ++count_;
  const bool deleted = header.IsDeleted();
  const int16_t number = header.Number();
  const uint8_t board = header.Board();
  MsgIndexRecord entry;
  entry.SetNumber(deleted ? int16_t{-1} : number);
  entry.SetBoard(board);
  index_.insert(index_.end(), entry.Bytes.begin(), entry.Bytes.end());
  const std::string_view text = ToIndexTextOf(header);
  to_texts_.push_back(static_cast<uint8_t>(text.size()));
  to_texts_.insert(to_texts_.end(), text.begin(), text.end());
  if (!deleted) {
    ++active_total_;
    // Boards outside 1 to 200 have no slot of their own; they count in the total only.
    if (board >= 1 && board <= kBoardSlots) ++active_per_board_[static_cast<size_t>(board - 1)];
  }
  lowest_ = std::min<int>(lowest_, number);
  highest_ = std::max<int>(highest_, number);
}

void IndexEntries::Write(host::RecordFile& to_index, host::RecordFile& index,
                         ProgressCounter& counter) const {
  MsgToIndexRecord entry;
  const uint8_t* text = to_texts_.data();
  for (uint64_t i = 0; i < count_; ++i) {
    counter.Update(static_cast<long>(i + 1));
    // The bytes after the text stay 0: those of a longer text before are cleared again.
    const size_t length = size_t{1} + *text;
    std::memcpy(entry.Bytes.data(), text, length);
    to_index.Append(entry.Bytes);
    std::memset(entry.Bytes.data(), 0, length);
    text += length;
    index.Append(std::span(index_).subspan(static_cast<size_t>(i) * MsgIndexRecord::kSize,
                                           MsgIndexRecord::kSize));
  }
}

MsgInfoRecord IndexEntries::Summary() const {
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

void RebuildMessageIndexes(Console& console, const Installation& inst, MessageHeaders& headers,
                           const AreaTables& tables) {
  const int row = HeaderCounterRow(tables.AreasSupport) + 1;
  console.MoveTo(1, row);
  console.WriteStep(" Reindexing Message Base (     )");

  auto index_file = host::RecordFile::CreateReplacement(inst.MsgIdxFile, MsgIndexRecord::kSize);
  auto to_index_file =
      host::RecordFile::CreateReplacement(inst.MsgToIdxFile, MsgToIndexRecord::kSize);
  auto info_file = host::RecordFile::CreateReplacement(inst.MsgInfoFile, MsgInfoRecord::kSize);
  if (headers.entries() == nullptr) headers.KeepEntries(ReadEntries(headers.file()));
  const IndexEntries& entries = *headers.entries();
  {
    ProgressCounter counter(console, kCounterColumn, row);
    entries.Write(to_index_file, index_file, counter);
    counter.Finish();
  }
  info_file.Append(entries.Summary().Bytes);

  to_index_file.Commit();
  headers.file().Close();
  index_file.Commit();
  info_file.Commit();
  console.WriteLine();
}

}  // namespace brdshufl
