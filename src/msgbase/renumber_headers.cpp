// RenumberHeaders: one pass over MSGHDR.BBS, rewriting the headers of moved and dropped areas.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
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

  bool Any() const { return Moved || Deleted; }
};

// What the pass makes of the header `header` (its MsgHeaderRecord::kSize bytes), `change` being
// that of the board it lies on.
HeaderChange ChangeOf(const uint8_t* header, const BoardChange& change) {
  // A dropped header already marked deleted stays as it was.
  const bool deleted =
      TestBit(header[MsgHeaderRecord::kAttributesOffset], MsgHeaderRecord::kDeletedBit);
  return {change.Moved, change.Dropped && !deleted};
}

// Makes the header `header` what the pass makes of it and returns what that was.
HeaderChange Renumber(uint8_t* header, const BoardChanges& changes) {
  const BoardChange& board = changes[header[MsgHeaderRecord::kBoardOffset]];
  const HeaderChange change = ChangeOf(header, board);
  uint8_t& attributes = header[MsgHeaderRecord::kAttributesOffset];
  if (change.Deleted)
    attributes = static_cast<uint8_t>(attributes | (1u << MsgHeaderRecord::kDeletedBit));
  if (change.Moved) header[MsgHeaderRecord::kBoardOffset] = board.NewBoard;
  return change;
}

// What the pass would make of the header `header`, left as it is.
HeaderChange ChangeOf(const uint8_t* header, const BoardChanges& changes) {
  return ChangeOf(header, changes[header[MsgHeaderRecord::kBoardOffset]]);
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

// Each header's bytes are moved once: until the first that changes, they are looked at where the
// read window holds them; from there on, each run of the read window is copied into the window of
// the new file and changed there. The counter stands at each header before the write that takes
// it, so a failure leaves it where a pass header by header would.
HeaderPlan RenumberHeaders(Console& console, MessageHeaders& headers, const AreaTables& tables) {
  constexpr size_t kSize = MsgHeaderRecord::kSize;
  host::RecordFile& file = headers.file();
  const BoardChanges changes = ChangesOf(tables);
  const int row = HeaderCounterRow(tables.AreasSupport);
  HeaderReader reader(file);
  HeaderPlan done;
  done.Total = reader.Total();
  ShowHeaderProgress(console, done.Total, row);
  host::RecordRewrite renumbered(file);
  // The index pass takes the headers as they now stand from here rather than reading them again.
  IndexEntries entries(done.Total);
  {
    ProgressCounter counter(console, kCounterColumn, row);
    for (std::span<const uint8_t> run = reader.NextRun(); !run.empty(); run = reader.NextRun()) {
      const size_t count = run.size() / kSize;
      uint64_t index = reader.Position() - count;
      if (!renumbered.Begun()) {
        size_t k = 0;
        for (; k < count; ++k, ++index) {
          counter.Update(static_cast<long>(index + 1));
          if (ChangeOf(run.data() + k * kSize, changes).Any()) break;
        }
        // The headers before the first that changes are as they stand.
        entries.Add(run.first(k * kSize));
        if (k < count) {
          // The first header that changes: the rewrite begins by reading the headers before it
          // again, which leaves the read window elsewhere.
          MsgHeaderRecord changed;
          std::memcpy(changed.Bytes.data(), run.data() + k * kSize, kSize);
          const uint8_t board = changed.Board();
          Count(done, board, Renumber(changed.Bytes.data(), changes));
          renumbered.Add(index, changed.Bytes, true);
          entries.Add(changed.Bytes);
          reader.Seek(index + 1);
        }
        continue;
      }
      for (size_t from = 0; from < count;) {
        counter.Update(static_cast<long>(index + 1));
        const std::span<uint8_t> room = renumbered.AppendRecords(count - from);
        std::memcpy(room.data(), run.data() + from * kSize, room.size());
        for (uint8_t* header = room.data(); header != room.data() + room.size(); header += kSize) {
          if (header != room.data()) counter.Update(static_cast<long>(index + 1));
          const uint8_t board = header[MsgHeaderRecord::kBoardOffset];
          Count(done, board, Renumber(header, changes));
          ++index;
        }
        entries.Add(room);
        from += room.size() / kSize;
      }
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
  for (std::span<const uint8_t> run = reader.NextRun(); !run.empty(); run = reader.NextRun()) {
    for (size_t at = 0; at < run.size(); at += MsgHeaderRecord::kSize) {
      const uint8_t* header = run.data() + at;
      Count(plan, header[MsgHeaderRecord::kBoardOffset], ChangeOf(header, changes));
    }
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
  for (std::span<const uint8_t> run = reader.NextRun(); !run.empty(); run = reader.NextRun()) {
    for (size_t at = 0; at < run.size(); at += MsgHeaderRecord::kSize) {
      if (ChangeOf(run.data() + at, changes).Any()) return true;
    }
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
