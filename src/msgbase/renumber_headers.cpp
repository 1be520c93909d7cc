// RenumberHeaders: one pass over MSGHDR.BBS, rewriting the headers of moved and dropped areas.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "msgbase/header_reader.h"
#include "msgbase/message_base.h"
#include "msgbase/msg_header.h"
#include "msgbase/progress_counter.h"

namespace brdshufl {
namespace {

constexpr int kCounterColumn = 20;

// What becomes of a header by its Board byte as read.
struct BoardChange {
  bool Dropped = false;  // its area was dropped: the header is marked deleted
  bool Moved = false;    // its area moved to new_board
  uint8_t NewBoard = 0;
};

using BoardChanges = std::array<BoardChange, 256>;

// The change for every possible Board byte, worked out once rather than per header. A board
// moves by the last AreaMap entry whose OldBoard it is and whose OldBoard differs from its
// NewBoard; every entry is matched against the value as read, so moves never chain.
BoardChanges ChangesOf(const AreaTables& tables) {
  BoardChanges changes{};
  for (const int16_t board : tables.DroppedBoards) {
    if (board >= 0 && board < static_cast<int>(changes.size())) {
      changes[static_cast<size_t>(board)].Dropped = true;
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
    change.Moved = true;
    change.NewBoard = static_cast<uint8_t>(entry.NewBoard);  // stored as one byte
  }
  return changes;
}

// What the pass does to one header.
struct HeaderChange {
  bool Moved = false;    // it takes its area's new board number
  bool Deleted = false;  // it is marked deleted, its area being dropped
};

// Makes `header` what the pass makes of it.
HeaderChange Renumber(MsgHeaderRecord& header, const BoardChanges& changes) {
  const BoardChange& change = changes[header.Board()];
  const uint8_t attributes = header.Attributes();
  if (change.Dropped) {
    header.SetAttributes(static_cast<uint8_t>(attributes | (1u << MsgHeaderRecord::kDeletedBit)));
  }
  if (change.Moved) header.SetBoard(change.NewBoard);
  // A dropped header already marked deleted stays as it was.
  return {change.Moved, header.Attributes() != attributes};
}

// Counts in `plan` what `change` made of a header that lay on `board`.
void Count(HeaderPlan& plan, uint8_t board, const HeaderChange& change) {
  plan.Moved += change.Moved ? 1 : 0;
  if (!change.Deleted) return;
  ++plan.Deleted;
  // Only the boards of areas dropped, 1 to 200, have their headers marked deleted.
  if (board >= 1 && board <= kBoardSlots) ++plan.DeletedOnBoard[board - 1];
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

}  // namespace

HeaderPlan RenumberHeaders(Console& console, MessageHeaders& headers, const AreaTables& tables) {
  host::RecordFile& file = headers.file();
  const BoardChanges changes = ChangesOf(tables);
  const int row = HeaderCounterRow(tables.AreasSupport);
  HeaderReader reader(file);
  HeaderPlan done;
  done.Total = reader.Total();
  ShowHeaderProgress(console, done.Total, row);
  host::RecordRewrite renumbered(file);
  bool rewriting = false;
  // The index pass takes the headers as they now stand from here rather than reading them again.
  IndexEntries entries(done.Total);
  {
    ProgressCounter counter(console, kCounterColumn, row);
    MsgHeaderRecord header;
    for (uint64_t i = 0; reader.Next(header); ++i) {
      counter.Update(static_cast<long>(i + 1));
      const uint8_t board = header.Board();
      const HeaderChange change = Renumber(header, changes);
      Count(done, board, change);
      const bool changed = change.Moved || change.Deleted;
      renumbered.Add(i, header.Bytes, changed);
      // The rewrite begins by reading the headers before this one again.
      if (changed && !rewriting) reader.Reload();
      rewriting = rewriting || changed;
      entries.Add(header);
    }
    counter.Finish();
  }
  console.WriteLine();
  renumbered.Commit();
  headers.KeepEntries(std::move(entries));
  return done;
}

HeaderPlan PlanHeaders(MessageHeaders& headers, const AreaTables& tables) {
  const BoardChanges changes = ChangesOf(tables);
  HeaderReader reader(headers.file());
  HeaderPlan plan;
  plan.Total = reader.Total();
  MsgHeaderRecord header;
  while (reader.Next(header)) {
    const uint8_t board = header.Board();
    Count(plan, board, Renumber(header, changes));
  }
  return plan;
}

bool HeadersChange(MessageHeaders& headers, const AreaTables& tables) {
  const BoardChanges changes = ChangesOf(tables);
  const bool any = std::any_of(changes.begin(), changes.end(), [](const BoardChange& change) {
    return change.Dropped || change.Moved;
  });
  if (!any) return false;
  HeaderReader reader(headers.file());
  MsgHeaderRecord header;
  while (reader.Next(header)) {
    const HeaderChange change = Renumber(header, changes);
    if (change.Moved || change.Deleted) return true;
  }
  return false;
}

std::vector<std::string> DeletedMessageLines(const HeaderPlan& plan, Tense tense) {
  const bool done = tense == Tense::kWas;
  std::vector<std::string> lines;
  for (size_t i = 0; i < plan.DeletedOnBoard.size(); ++i) {
    const uint64_t count = plan.DeletedOnBoard[i];
    if (count == 0) continue;
    const bool one = count == 1;
    lines.push_back(std::to_string(count) + (one ? " Message" : " Messages") + " On Board " +
                    std::to_string(i + 1) +
                    (done ? ", Which Held No Area, " : ", Which Holds No Area, ") +
                    (done ? (one ? "Was" : "Were") : (one ? "Is" : "Are")) + " Marked Deleted");
  }
  return lines;
}

}  // namespace brdshufl
