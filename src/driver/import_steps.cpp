#include "driver/import_steps.h"

#include <string>

#include "host/disk.h"
#include "host/file_system.h"
#include "msgbase/message_base.h"
#include "msgbase/msg_header.h"
#include "msgbase/msg_index.h"
#include "usertables/user_records.h"
#include "usertables/user_tables.h"

namespace brdshufl {
namespace {

bool Always(const ImportState&) { return true; }

bool WhileAreasSupported(const ImportState& state) { return state.tables.AreasSupport; }

void NoPreflight(Preflight&, ImportState&) {}

ChangedFiles OneFile(const host::HostPath& path) { return {{path, ChangeKind::kInstallation}}; }

// MSGCFG.DAT takes the rebuilt records.
void CommitConfig(ImportState& state) {
  const Installation& inst = state.installation;
  auto rebuilt = host::RecordFile::CreateReplacement(inst.MsgCfgFile, AreaConfigRecord::kSize);
  for (const AreaConfigRecord& record : state.new_config) rebuilt.Append(record.Bytes);
  rebuilt.Commit();
}

// The bytes of `count` records of `record_size` bytes.
uint64_t RecordsOf(uint64_t count, size_t record_size) { return count * record_size; }

// The size of the existing file `path`, 0 when it cannot be told.
uint64_t SizeOf(const host::HostPath& path) {
  const host::ResolvedPath resolved = host::ResolvePath(path, "open");
  if (resolved.error != 0) return 0;
  const std::optional<host::EntryInfo> info = host::Inspect(resolved.path);
  return info ? info->size : 0;
}

constexpr ImportStep kSteps[] = {
    {
        "MSGCFG.DAT",
        Always,
        [](Preflight& preflight, ImportState& state) {
          const Installation& inst = state.installation;
          preflight.RequireReplaceable(inst.MsgCfgFile);
          // The work files in the start directory are erased at the end.
          preflight.RequireDirectoryWritable(inst.BrdShuflNumFile, "erase");
        },
        [](const ImportState& state) {
          return ChangedFiles{{state.installation.MsgCfgFile, ChangeKind::kInstallation,
                               RecordsOf(kBoardSlots, AreaConfigRecord::kSize)}};
        },
        CommitConfig,
    },
    {
        "AREAS.BBS",
        WhileAreasSupported,
        [](Preflight& preflight, ImportState& state) {
          AddAreasListPreflight(preflight, state.installation);
        },
        // Each number may grow to three digits.
        [](const ImportState& state) {
          const uint64_t size = SizeOf(state.installation.AreasFile);
          return ChangedFiles{
              {state.installation.AreasFile, ChangeKind::kInstallation, size + size / 2 + 4096}};
        },
        [](ImportState& state) {
          RewriteAreasList(state.console, state.installation, *state.areas_list);
        },
    },
    {
        "MSGHDR.BBS",
        Always,
        NoPreflight,  // opened for reading and writing by the opening checks
        [](const ImportState& state) { return OneFile(state.installation.MsgHdrFile); },
        [](ImportState& state) { RenumberHeaders(state.console, *state.headers, state.tables); },
    },
    {
        "message indexes",
        Always,
        [](Preflight& preflight, ImportState& state) {
          AddMessageBasePreflight(preflight, state.installation);
        },
        [](const ImportState& state) {
          const Installation& inst = state.installation;
          const uint64_t headers = SizeOf(inst.MsgHdrFile) / MsgHeaderRecord::kSize;
          return ChangedFiles{{inst.MsgIdxFile, ChangeKind::kInstallation,
                               RecordsOf(headers, MsgIndexRecord::kSize)},
                              {inst.MsgToIdxFile, ChangeKind::kInstallation,
                               RecordsOf(headers, MsgToIndexRecord::kSize)},
                              {inst.MsgInfoFile, ChangeKind::kInstallation, MsgInfoRecord::kSize}};
        },
        [](ImportState& state) {
          RebuildMessageIndexes(state.console, state.installation, *state.headers, state.tables);
          state.headers.reset();
        },
    },
    {
        "menus",
        Always,
        [](Preflight& preflight, ImportState& state) {
          AddMenusPreflight(preflight, state.console, state.installation, state.env, state.menus);
        },
        [](const ImportState& state) { return MenuChangedFiles(state.installation, state.menus); },
        [](ImportState& state) {
          RenumberMenus(state.console, state.installation, state.env, state.tables, state.menus);
        },
    },
    {
        "COMBINED.BBS",
        Always,
        [](Preflight& preflight, ImportState& state) {
          AddCombinedPreflight(preflight, state.installation);
        },
        [](const ImportState& state) {
          const Installation& inst = state.installation;
          const uint64_t users = SizeOf(inst.CombinedFile) / CombinedRecord::kSize;
          return ChangedFiles{{inst.CombinedFile, ChangeKind::kInstallation},
                              {inst.CombinedWorkFile, ChangeKind::kWorkFile,
                               RecordsOf(users, CombinedWorkRecord::kSize)}};
        },
        [](ImportState& state) {
          RebuildCombined(state.console, state.installation, state.tables);
        },
    },
    {
        "QUICKCFG.DAT",
        Always,
        [](Preflight& preflight, ImportState& state) {
          AddConfigBoardsPreflight(preflight, state.installation);
        },
        [](const ImportState& state) { return OneFile(state.installation.QuickCfgFile); },
        [](ImportState& state) { UpdateConfigBoards(state.installation, state.tables); },
    },
    {
        "LASTREAD.BBS",
        Always,  // with extended pointers off it only says so
        [](Preflight& preflight, ImportState& state) {
          AddLastReadPreflight(preflight, state.console, state.installation);
        },
        [](const ImportState& state) {
          const Installation& inst = state.installation;
          if (!inst.ExtendedLastRead) return ChangedFiles{};
          // The work file is the new LASTREAD.BBS before it takes its place: its room is
          // counted with LASTREAD.BBS.
          return ChangedFiles{{inst.LastReadFile, ChangeKind::kInstallation},
                              {inst.LastReadWorkFile, ChangeKind::kWorkFile}};
        },
        [](ImportState& state) { UpdateLastRead(state.console, state.installation, state.tables); },
    },
};

constexpr bool EveryRowIsComplete() {
  for (const ImportStep& step : kSteps) {
    if (step.Name.empty() || step.Applies == nullptr || step.AddPreflight == nullptr ||
        step.Changes == nullptr || step.Run == nullptr) {
      return false;
    }
  }
  return true;
}
static_assert(EveryRowIsComplete(), "every import step gives its preflight, files and run");

}  // namespace

std::span<const ImportStep> ImportSteps() { return kSteps; }

}  // namespace brdshufl
