#include "usertables/user_tables.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/exit_codes.h"
#include "host/file_handle.h"
#include "host/record_file.h"
#include "host/run_end.h"
#include "usertables/user_records.h"

namespace brdshufl {
namespace {

// The entries of the areas in use: entry k - 1 describes the area that becomes board k.
std::span<const AreaMapEntry> AreasInUse(const AreaTables& tables) {
  return std::span<const AreaMapEntry>(tables.AreaMap)
      .first(static_cast<size_t>(tables.BoardCount));
}

// LASTREAD.BBS does not open: the step's own report, and the run ends.
[[noreturn]] void RefuseLastRead(Console& console) {
  console.Beep();
  console.WriteStep(" Error Opening LASTREAD.BBS");
  throw Halt{kExitNormal};
}

// Where a run of a user's values goes in the new record: `Size` bytes from offset `From` of the
// record as read to offset `To` of the new one.
struct ValueRun {
  size_t To = 0;
  size_t From = 0;
  size_t Size = 0;
};

// Copies `size` bytes in a few fixed-size moves, without a call: the runs are short.
inline void CopyRun(uint8_t* to, const uint8_t* from, size_t size) {
  if (size >= 8) {
    for (size_t i = 0; i + 8 <= size; i += 8) std::memcpy(to + i, from + i, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + size - 2, from + size - 2, 2);
  } else if (size == 1) {
    *to = *from;
  }
}

// The spans of a record of `size` bytes that none of `runs` writes (their From unused): the
// values of the boards that take none, to be cleared.
std::vector<ValueRun> Unwritten(const std::vector<ValueRun>& runs, size_t size) {
  std::vector<bool> written(size);
  for (const ValueRun& run : runs) {
    for (size_t at = run.To; at < run.To + run.Size; ++at) written[at] = true;
  }
  std::vector<ValueRun> spans;
  for (size_t at = 0; at < size; ++at) {
    if (written[at]) continue;
    if (!spans.empty() && spans.back().To + spans.back().Size == at) {
      ++spans.back().Size;
    } else {
      spans.push_back({at, 0, 1});
    }
  }
  return spans;
}

// What becomes of each user's record: each new board takes the old value of its area from the
// unchanged record as read, so moves never chain; boards past BoardCount hold no area, and
// their values are 0. Laid out once for every user, as runs of values that follow one another in
// both numberings (an import that keeps the order, as /C does, has few and long ones) or, when
// the runs are many and short, as the old value of each new one.
template <typename Record, size_t Width>
class UserRecordMoves {
 public:
  static constexpr size_t kValues = Record::kSize / Width;
  static_assert(kValues * Width == Record::kSize);

  explicit UserRecordMoves(const AreaTables& tables) {
    from_.fill(kNone);
    for (const AreaMapEntry& entry : AreasInUse(tables)) {
      const auto to = static_cast<size_t>(entry.NewBoard - 1);
      const auto from = static_cast<size_t>(entry.OldBoard - 1);
      assert(to < kValues && from < kValues);
      if (to >= kValues || from >= kValues) continue;
      from_[to] = static_cast<uint16_t>(from);
      if (!runs_.empty() && runs_.back().To + runs_.back().Size == to * Width &&
          runs_.back().From + runs_.back().Size == from * Width) {
        runs_.back().Size += Width;
      } else {
        runs_.push_back({to * Width, from * Width, Width});
      }
    }
    // Past about a run for every three values, taking each value on its own is faster.
    by_runs_ = runs_.size() * 3 <= kValues;
    cleared_ = Unwritten(runs_, Record::kSize);
  }

  // Writes into `moved` (Record::kSize bytes) the record `old_values` (as many) becomes.
  void Convert(const uint8_t* old_values, uint8_t* moved) const {
    if (by_runs_) {
      for (const ValueRun& span : cleared_) std::memset(moved + span.To, 0, span.Size);
      for (const ValueRun& run : runs_) CopyRun(moved + run.To, old_values + run.From, run.Size);
      return;
    }
    // The record as read, followed by one value of 0 for the boards that take none.
    std::array<uint8_t, Record::kSize + Width> from{};
    std::memcpy(from.data(), old_values, Record::kSize);
    for (size_t value = 0; value < kValues; ++value) {
      std::memcpy(moved + value * Width, from.data() + from_[value] * size_t{Width}, Width);
    }
  }

  Record operator()(const Record& old_values) const {
    Record moved;
    Convert(old_values.Bytes.data(), moved.Bytes.data());
    return moved;
  }

 private:
  static constexpr auto kNone = static_cast<uint16_t>(kValues);

  std::array<uint16_t, kValues> from_{};  // by new value: the index of its old one, or kNone
  std::vector<ValueRun> runs_;
  std::vector<ValueRun> cleared_;  // the spans of the new record no run writes (From unused)
  bool by_runs_ = true;
};

using RebuiltFlags = UserRecordMoves<CombinedRecord, 1>;
using TranslatedPointers = UserRecordMoves<LastReadRecord, 2>;

// Appends to `to`, for each whole record of `from` in order, the record `moves` makes of it,
// converted from `from`'s window straight into `to`'s.
template <typename Moves>
void ConvertRecords(host::RecordFile& from, host::RecordFile& to, const Moves& moves) {
  const size_t size = from.record_size();
  const uint64_t users = from.Count();
  uint64_t next = 0;
  while (next < users) {
    const std::span<const uint8_t> read =
        from.ReadRecords(next, static_cast<size_t>(std::min<uint64_t>(users - next, SIZE_MAX)));
    size_t done = 0;
    while (done < read.size()) {
      const std::span<uint8_t> room = to.AppendRecords((read.size() - done) / size);
      for (size_t offset = 0; offset < room.size(); offset += size) {
        moves.Convert(read.data() + done + offset, room.data() + offset);
      }
      done += room.size();
    }
    next += read.size() / size;
  }
}

// Every comparison is with the value as read, so a translated value is never translated
// again; when several entries match, the last decides.
SystemConfigRecord TranslatedConfig(const SystemConfigRecord& config, const AreaTables& tables) {
  SystemConfigRecord translated = config;
  for (const AreaMapEntry& entry : AreasInUse(tables)) {
    if (config.BoardRef16() == entry.OldBoard) translated.SetBoardRef16(entry.NewBoard);
    if (config.BoardRef8() == entry.OldBoard) {
      translated.SetBoardRef8(static_cast<uint8_t>(entry.NewBoard));
    }
  }
  return translated;
}

// The users of the table `path` (records of Record) whose record `convert` changes, of all.
template <typename Record, typename Convert>
UsersPlan PlanUsers(const host::HostPath& path, host::RecordAccess access, const Convert& convert) {
  auto file = host::RecordFile::Open(path, Record::kSize, access);
  UsersPlan plan;
  plan.Users = file.Count();
  Record user;
  for (uint64_t i = 0; i < plan.Users; ++i) {
    file.Read(i, user.Bytes);
    if (convert(user).Bytes != user.Bytes) ++plan.Moved;
  }
  file.Close();
  return plan;
}

}  // namespace

UsersPlan PlanCombined(const Installation& inst, const AreaTables& tables,
                       host::RecordAccess access) {
  return PlanUsers<CombinedRecord>(inst.CombinedFile, access, RebuiltFlags(tables));
}

UsersPlan PlanLastRead(const Installation& inst, const AreaTables& tables,
                       host::RecordAccess access) {
  return PlanUsers<LastReadRecord>(inst.LastReadFile, access, TranslatedPointers(tables));
}

ConfigBoardsPlan PlanConfigBoards(const Installation& inst, const AreaTables& tables,
                                  host::RecordAccess access) {
  auto file = host::RecordFile::Open(inst.QuickCfgFile, SystemConfigRecord::kSize, access);
  ConfigBoardsPlan plan;
  file.Read(0, plan.Before.Bytes);
  file.Close();
  plan.After = TranslatedConfig(plan.Before, tables);
  return plan;
}

void AddCombinedPreflight(Preflight& preflight, const Installation& inst) {
  preflight.RequireOpens(inst.CombinedFile);
  preflight.RequireReplaceable(inst.CombinedFile);
}

void AddConfigBoardsPreflight(Preflight& preflight, const Installation& inst) {
  preflight.RequireOpens(inst.QuickCfgFile);
}

void AddLastReadPreflight(Preflight& preflight, Console& console, const Installation& inst) {
  if (!inst.ExtendedLastRead) return;
  preflight.Add([&console, path = inst.LastReadFile, access = preflight.access()] {
    host::FileHandle handle;
    if (host::FileHandle::Open(path, host::FileAccessOf(access), handle) != 0) {
      RefuseLastRead(console);
    }
  });
  preflight.RequireDirectoryWritable(inst.LastReadWorkFile, "create");
}

void RebuildCombined(Console& console, const Installation& inst, const AreaTables& tables) {
  auto combined = host::RecordFile::Open(inst.CombinedFile, CombinedRecord::kSize);
  console.WriteStep(" Rebuilding COMBINED.BBS");
  // The replacement beside COMBINED.BBS is the work file: each user's record goes straight
  // into it.
  auto rebuilt = host::RecordFile::CreateReplacement(inst.CombinedFile, CombinedRecord::kSize);
  ConvertRecords(combined, rebuilt, RebuiltFlags(tables));
  combined.Close();
  rebuilt.Commit();
}

void UpdateConfigBoards(const Installation& inst, const AreaTables& tables) {
  auto file = host::RecordFile::Open(inst.QuickCfgFile, SystemConfigRecord::kSize);
  SystemConfigRecord before;
  file.Read(0, before.Bytes);
  const SystemConfigRecord config = TranslatedConfig(before, tables);
  // Everything after the record, should the file hold more, is carried through.
  host::RecordRewrite rewrite(file);
  rewrite.Add(0, config.Bytes, config.Bytes != before.Bytes);
  const uint64_t records = file.Count();
  SystemConfigRecord other;
  for (uint64_t i = 1; i < records; ++i) {
    file.Read(i, other.Bytes);
    rewrite.Add(i, other.Bytes, false);
  }
  if (!rewrite.Commit()) file.Close();
}

void UpdateLastRead(Console& console, const Installation& inst, const AreaTables& tables) {
  if (!inst.ExtendedLastRead) {
    console.WriteStep(" Extended LastRead Pointers Turned Off In QUICKCFG.DAT, Bypassing!");
    return;
  }
  console.WriteStep(" Updating Last Read Pointers");
  int error = 0;
  auto last_read = host::RecordFile::TryOpen(inst.LastReadFile, LastReadRecord::kSize, error);
  if (!last_read) RefuseLastRead(console);
  // The work file beside LASTREAD.BBS takes the new pointers and then its place.
  auto rebuilt = host::RecordFile::CreateReplacement(inst.LastReadFile, LastReadRecord::kSize,
                                                     &inst.LastReadWorkFile);
  ConvertRecords(*last_read, rebuilt, TranslatedPointers(tables));
  last_read->Close();
  rebuilt.Commit();
}

}  // namespace brdshufl
