#include "driver/import_steps.h"

#include <string>

#include "host/file_system.h"
#include "msgbase/message_base.h"
#include "usertables/user_tables.h"

namespace brdshufl {
namespace {

bool Always(const ImportState&) { return true; }

bool WhileAreasSupported(const ImportState& state) { return state.tables.AreasSupport; }

void NoPreflight(Preflight&, ImportState&) {}

ChangedFiles OneFile(const host::HostPath& path) { return {{path, ChangeKind::kInstallation}}; }

// MSGCFG.DAT takes the rebuilt records. BRDSHUFL.NUM goes first: should MSGCFG.DAT then fail to
// take its new contents, it stays as it was, and no import can follow without a new export.
void CommitConfig(ImportState& state) {
  const Installation& inst = state.installation;
  auto rebuilt = host::RecordFile::CreateReplacement(inst.MsgCfgFile, AreaConfigRecord::kSize);
  for (const AreaConfigRecord& record : state.new_config) rebuilt.Append(record.Bytes);
  host::RemoveFile(inst.BrdShuflNumFile);
  rebuilt.Commit();
}

constexpr ImportStep kSteps[] = {
    {
        "MSGCFG.DAT",
        Always,
        [](Preflight& preflight, ImportState& state) {
          const Installation& inst = state.installation;
          preflight.RequireReplaceable(inst.MsgCfgFile);
          // The work files in the start directory are erased along the way.
          preflight.RequireDirectoryWritable(inst.BrdShuflNumFile, "erase");
        },
        [](const ImportState& state) {
          return ChangedFiles{{state.installation.MsgCfgFile, ChangeKind::kInstallation},
                              {state.installation.BrdShuflNumFile, ChangeKind::kWorkFile}};
        },
        CommitConfig,
    },
    {
        "AREAS.BBS",
        WhileAreasSupported,
        [](Preflight& preflight, ImportState& state) {
          AddAreasListPreflight(preflight, state.installation);
        },
        [](const ImportState& state) { return OneFile(state.installation.AreasFile); },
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
          return ChangedFiles{{inst.MsgIdxFile, ChangeKind::kInstallation},
                              {inst.MsgToIdxFile, ChangeKind::kInstallation},
                              {inst.MsgInfoFile, ChangeKind::kInstallation}};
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
          return ChangedFiles{{state.installation.CombinedFile, ChangeKind::kInstallation},
                              {state.installation.CombinedWorkFile, ChangeKind::kWorkFile}};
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
