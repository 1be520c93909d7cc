// RenumberHeaders: one pass over MSGHDR.BBS, rewriting the headers of moved and dropped areas.
#include <algorithm>
#include <array>
#include <string>

#include "msgbase/message_base.h"
#include "msgbase/msg_header.h"
#include "msgbase/progress_counter.h"

namespace brdshufl {
namespace {

constexpr int kCounterColumn = 20;

// What becomes of a header by its Board byte as read.
struct BoardChange {
  bool dropped = false;  // its area was dropped: the header is marked deleted
  bool moved = false;    // its area moved to new_board
  uint8_t new_board = 0;
};

using BoardChanges = std::array<BoardChange, 256>;

// The change for every possible Board byte, worked out once rather than per header. A board
// moves by the last AreaMap entry whose OldBoard it is and whose OldBoard differs from its
// NewBoard; every entry is matched against the value as read, so moves never chain.
BoardChanges ChangesOf(const AreaTables& tables) {
  BoardChanges changes{};
  for (const int16_t board : tables.DroppedBoards) {
    if (board >= 0 && board < static_cast<int>(changes.size())) {
      changes[static_cast<size_t>(board)].dropped = true;
    }
  }
  const int entries = std::min<int>(tables.BoardCount, kBoardSlots);
  for (int k = 0; k < entries; ++k) {
    const AreaMapEntry& entry = tables.AreaMap[static_cast<size_t>(k)];
    if (entry.OldBoard == entry.NewBoard || entry.OldBoard < 0 ||
        entry.OldBoard >= static_cast<int>(changes.size())) {
      continue;
    }
    BoardChange& change = changes[static_cast<size_t>(entry.OldBoard)];
    change.moved = true;
    change.new_board = static_cast<uint8_t>(entry.NewBoard);  // stored as one byte
  }
  return changes;
}

// The step's lines, up to the label of its counter on `row`.
void ShowHeaderProgress(Console& console, uint64_t total, int row) {
  const std::string marker(1, kStepMarker);
  console.SetColour(kNormalColour);
  console.Write(marker + " ReIndexing     : MSGHDR.BBS  ");
  console.SetColour(kWarningColour);
  console.WriteLine(" * DO NOT DISTURB *");
  console.SetColour(kNormalColour);
  console.WriteStep(" Total Messages : " + std::to_string(total));
  console.MoveTo(1, row);
  console.Write(marker + " Current Message: ");
}

// Closing writes back what the file still holds and reports a failure, so the step ends with
// every header on disk, as the index pass is about to read them; the file is then opened again
// from its start for that pass.
void FinishWrites(host::RecordFile& headers) {
  const host::HostPath path = headers.path();
  headers.Close();
  headers = host::RecordFile::Open(path, MsgHeaderRecord::kSize);
}

}  // namespace

void RenumberHeaders(Console& console, host::RecordFile& headers, const AreaTables& tables) {
  const BoardChanges changes = ChangesOf(tables);
  const int row = HeaderCounterRow(tables.AreasSupport);
  const uint64_t total = headers.Count();
  ShowHeaderProgress(console, total, row);
  {
    ProgressCounter counter(console, kCounterColumn, row);
    MsgHeaderRecord header;
    for (uint64_t i = 0; i < total; ++i) {
      headers.Read(i, header.Bytes);
      const BoardChange& change = changes[header.Board()];
      counter.Update(static_cast<long>(i + 1));
      if (!change.dropped && !change.moved) continue;
      if (change.dropped) {
        header.SetAttributes(
            static_cast<uint8_t>(header.Attributes() | (1u << MsgHeaderRecord::kDeletedBit)));
      }
      if (change.moved) header.SetBoard(change.new_board);
      // A dropped header already marked deleted is written back with the bytes as read.
      headers.Write(i, header.Bytes);
    }
    counter.Finish();
  }
  console.WriteLine();
  FinishWrites(headers);
}

}  // namespace brdshufl
