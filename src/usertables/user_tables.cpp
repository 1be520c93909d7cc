#include "usertables/user_tables.h"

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

// Where a user's values go in the new record: `Size` bytes from offset `From` of the record as
// read to offset `To` of the new one.
struct ValueMove {
  size_t To = 0;
  size_t From = 0;
  size_t Size = 0;
};

// The moves that take each area's value of `width` bytes to its new board, laid out once for
// every user: areas that follow one another in both numberings move together.
std::vector<ValueMove> MovesOf(const AreaTables& tables, size_t width) {
  std::vector<ValueMove> moves;
  for (const AreaMapEntry& entry : AreasInUse(tables)) {
    const size_t to = width * static_cast<size_t>(entry.NewBoard - 1);
    const size_t from = width * static_cast<size_t>(entry.OldBoard - 1);
    if (!moves.empty() && moves.back().To + moves.back().Size == to &&
        moves.back().From + moves.back().Size == from) {
      moves.back().Size += width;
    } else {
      moves.push_back({to, from, width});
    }
  }
  return moves;
}

// Each new board takes the old value of its area from the unchanged record as read, so moves
// never chain. Boards past BoardCount hold no area: their values are 0.
template <typename Record>
class UserRecordMoves {
 public:
  UserRecordMoves(const AreaTables& tables, size_t width) : moves_(MovesOf(tables, width)) {}

  Record operator()(const Record& old_values) const {
    Record moved;
    for (const ValueMove& move : moves_) {
      assert(move.From + move.Size <= Record::kSize && move.To + move.Size <= Record::kSize);
      std::memcpy(moved.Bytes.data() + move.To, old_values.Bytes.data() + move.From, move.Size);
    }
    return moved;
  }

 private:
  std::vector<ValueMove> moves_;
};

UserRecordMoves<CombinedRecord> RebuiltFlags(const AreaTables& tables) { return {tables, 1}; }

UserRecordMoves<LastReadRecord> TranslatedPointers(const AreaTables& tables) { return {tables, 2}; }

// Appends to `to`, for each whole record of `from` in order, the record `convert` makes of it;
// one record of each in memory at a time.
template <typename From, typename Convert>
void ConvertRecords(host::RecordFile& from, host::RecordFile& to, const Convert& convert) {
  From record;
  const uint64_t users = from.Count();
  for (uint64_t i = 0; i < users; ++i) {
    from.Read(i, record.Bytes);
    const auto converted = convert(record);
    to.Append(converted.Bytes);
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
  ConvertRecords<CombinedRecord>(combined, rebuilt, RebuiltFlags(tables));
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
  ConvertRecords<LastReadRecord>(*last_read, rebuilt, TranslatedPointers(tables));
  last_read->Close();
  rebuilt.Commit();
}

}  // namespace brdshufl
