#include "usertables/user_tables.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "core/exit_codes.h"
#include "host/file_handle.h"
#include "host/record_file.h"
#include "host/run_end.h"
#include "usertables/user_record_moves.h"
#include "usertables/user_records.h"

namespace brdshufl {
namespace {

// LASTREAD.BBS does not open: the step's own report, and the run ends.
[[noreturn]] void RefuseLastRead(Console& console) {
  console.Beep();
  console.WriteStep(" Error Opening LASTREAD.BBS");
  throw Halt{kExitNormal};
}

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
      moves.Convert(read.data() + done, room.data(), room.size() / size);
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
