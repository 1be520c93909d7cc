#include "driver/import_steps.h"

#include <string>

#include "echolist/areas_list_check.h"
#include "menus/menu_check.h"
#include "msgbase/message_base.h"
#include "msgbase/message_base_check.h"
#include "usertables/user_tables.h"
#include "usertables/user_tables_check.h"

namespace brdshufl {
namespace {

bool Always(const ImportState&) { return true; }

bool WhileAreasSupported(const ImportState& state) { return state.tables.AreasSupport; }

void NoPreflight(Preflight&, ImportState&) {}

// MSGCFG.DAT takes the rebuilt records.
void CommitConfig(ImportState& state) {
  const Installation& inst = state.installation;
  auto rebuilt = host::RecordFile::CreateReplacement(inst.MsgCfgFile, AreaConfigRecord::kSize);
  for (const AreaConfigRecord& record : state.new_config) rebuilt.Append(record.Bytes);
  rebuilt.Commit();
}

StepPlan PlanConfig(ImportState& state) {
  return {{{state.installation.MsgCfgFile, ChangeKind::kInstallation,
            RecordsOf(kBoardSlots, AreaConfigRecord::kSize)}},
          {PlanLine("MSGCFG.DAT", "Rebuilt: " + std::to_string(state.tables.BoardCount) +
                                      " Areas In The New Order, Then Blank Slots Up To 200")}};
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
        PlanConfig,
        CommitConfig,
        {},
        nullptr,  // VerifyRun::CheckConfig: the boards every other check needs
    },
    {
        "AREAS.BBS",
        WhileAreasSupported,
        [](Preflight& preflight, ImportState& state) {
          AddAreasListPreflight(preflight, state.installation);
        },
        [](ImportState& state) {
          return PlanAreasStep(state.installation, *state.areas_list, state.new_config);
        },
        [](ImportState& state) {
          RewriteAreasList(state.console, state.installation, *state.areas_list);
        },
        "AREAS.BBS",
        CheckAreasStep,
    },
    {
        "MSGHDR.BBS",
        Always,
        NoPreflight,  // opened for reading and writing by the opening checks
        [](ImportState& state) {
          return PlanHeaderStep(state.installation, *state.headers, state.tables);
        },
        [](ImportState& state) {
          state.header_changes = RenumberHeaders(state.console, *state.headers, state.tables);
        },
        "MSGHDR.BBS, MSGIDX.BBS, MSGTOIDX.BBS, MSGINFO.BBS, MSGTXT.BBS",
        CheckMessageBaseStep,
    },
    {
        "message indexes",
        Always,
        [](Preflight& preflight, ImportState& state) {
          AddMessageBasePreflight(preflight, state.installation);
        },
        [](ImportState& state) { return PlanIndexStep(state.installation, *state.headers); },
        [](ImportState& state) {
          RebuildMessageIndexes(state.console, state.installation, *state.headers, state.tables);
        },
        {},
        nullptr,  // checked with MSGHDR.BBS
    },
    {
        "menus",
        Always,
        [](Preflight& preflight, ImportState& state) {
          AddMenusPreflight(preflight, state.console, state.installation, state.env, state.menus);
        },
        [](ImportState& state) {
          return PlanMenuStep(state.installation, state.menus, state.tables, state.access);
        },
        [](ImportState& state) {
          RenumberMenus(state.console, state.installation, state.env, state.tables, state.menus);
        },
        "The Menu Files",
        CheckMenuStep,
    },
    {
        "COMBINED.BBS",
        Always,
        [](Preflight& preflight, ImportState& state) {
          AddCombinedPreflight(preflight, state.installation);
        },
        [](ImportState& state) {
          return PlanCombinedStep(state.installation, state.tables, state.access, state.preview);
        },
        [](ImportState& state) {
          RebuildCombined(state.console, state.installation, state.tables);
        },
        "COMBINED.BBS, LASTREAD.BBS",
        CheckCombinedStep,
    },
    {
        "QUICKCFG.DAT",
        Always,
        [](Preflight& preflight, ImportState& state) {
          AddConfigBoardsPreflight(preflight, state.installation);
        },
        [](ImportState& state) {
          return PlanConfigBoardsStep(state.installation, state.tables, state.access);
        },
        [](ImportState& state) { UpdateConfigBoards(state.installation, state.tables); },
        {},
        nullptr,  // VerifyRun::CheckSystemConfig: the directories the later checks need
    },
    {
        "LASTREAD.BBS",
        Always,  // with extended pointers off it only says so
        [](Preflight& preflight, ImportState& state) {
          AddLastReadPreflight(preflight, state.console, state.installation);
        },
        [](ImportState& state) {
          return PlanLastReadStep(state.installation, state.tables, state.access, state.preview);
        },
        [](ImportState& state) { UpdateLastRead(state.console, state.installation, state.tables); },
        {},  // under COMBINED.BBS's step line
        CheckLastReadStep,
    },
};

constexpr bool EveryRowIsComplete() {
  for (const ImportStep& step : kSteps) {
    if (step.Name.empty() || step.Applies == nullptr || step.AddPreflight == nullptr ||
        step.Plan == nullptr || step.Run == nullptr) {
      return false;
    }
  }
  return true;
}
static_assert(EveryRowIsComplete(), "every import step gives its preflight, plan and run");

}  // namespace

std::span<const ImportStep> ImportSteps() { return kSteps; }

}  // namespace brdshufl
