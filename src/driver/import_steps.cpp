/*
 * Defines the import as one constant table of rows, each joining a step's preflight, plan, run and
 * check as plain function pointers. Row order is the order of the work, starting with the rebuilt
 * MSGCFG.DAT. Data passes between functions through ImportState: a preflight or run may fill a
 * field that a later call reads, as the menu step does with Menus. Headers, NewConfig and Tables
 * must therefore be in place before the plans and runs are called. A compile-time check refuses a
 * row that leaves out a required part.
 */
#include "driver/import_steps.h"

#include <string>

#include "core/area_config.h"
#include "echolist/areas_list_check.h"
#include "menus/menu_check.h"
#include "msgbase/message_base.h"
#include "msgbase/message_base_check.h"
#include "usertables/user_tables.h"
#include "usertables/user_tables_check.h"

namespace brdshufl {
namespace {

bool Always(const ImportState&) { return true; }

// Guards the AREAS.BBS row, whose plan and run dereference state.AreasList without testing it;
// that optional is filled only while AreasSupport is on.
bool WhileAreasSupported(const ImportState& state) { return state.Tables.AreasSupport; }

// Stands in for a preflight with nothing to add, because EveryRowIsComplete refuses a null
// AddPreflight.
void NoPreflight(Preflight&, ImportState&) {}

// MSGCFG.DAT takes the rebuilt records.
void CommitConfig(ImportState& state) {
  const Installation& inst = state.Installation;
  // The records are gathered in a replacement that takes over the name at Commit, so Commit has to
  // follow the last Append.
  auto rebuilt = host::RecordFile::CreateReplacement(inst.MsgCfgFile, AreaConfigRecord::kSize);
  for (const AreaConfigRecord& record : state.NewConfig) rebuilt.Append(record.Bytes);
  rebuilt.Commit();
}

StepPlan PlanConfig(ImportState& state) {
  // The size covers all kBoardSlots records, while the preview line counts only the named areas:
  // with 3 areas it says 3, yet 200 records are planned.
  return {{{state.Installation.MsgCfgFile, ChangeKind::kInstallation,
            RecordsOf(kBoardSlots, AreaConfigRecord::kSize)}},
          {PlanLine("MSGCFG.DAT", "Rebuilt: " + std::to_string(state.Tables.BoardCount) +
                                      " Areas In The New Order, Then Blank Slots Up To 200")}};
}

// The lambdas capture nothing, which is what lets them convert to the plain pointers of
// ImportStep. Moving a row also moves its check: LASTREAD.BBS has no heading of its own and is
// reported under COMBINED.BBS, so no row with a heading may come between them.
constexpr ImportStep kSteps[] = {
    {
        "MSGCFG.DAT",
        Always,
        [](Preflight& preflight, ImportState& state) {
          const Installation& inst = state.Installation;
          // CommitConfig puts a new file in place of the old one, so the old file must be
          // replaceable, not merely writable.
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
          AddAreasListPreflight(preflight, state.Installation);
        },
        [](ImportState& state) {
          return PlanAreasStep(state.Installation, *state.AreasList, state.NewConfig);
        },
        [](ImportState& state) {
          // The names come from the rebuilt records in memory, the same NewConfig the plan was
          // given, so both work from the new order.
          RewriteAreasList(state.Console, state.Installation, *state.AreasList,
                           AreaNameTable::Of(state.NewConfig, state.Installation.MsgCfgFile.Text));
        },
        "AREAS.BBS",
        CheckAreasStep,
    },
    {
        "MSGHDR.BBS",
        Always,
        NoPreflight,  // opened for reading and writing by the opening checks
        [](ImportState& state) {
          return PlanHeaderStep(state.Installation, *state.Headers, state.Tables, state.Preview);
        },
        [](ImportState& state) {
          // Run returns nothing, so the result of the pass is left in the state for whoever needs
          // it after this row.
          state.HeaderChanges = RenumberHeaders(state.Console, *state.Headers, state.Tables);
        },
        "MSGHDR.BBS, MSGIDX.BBS, MSGTOIDX.BBS, MSGINFO.BBS, MSGTXT.BBS",
        CheckMessageBaseStep,
    },
    {
        "message indexes",
        Always,
        [](Preflight& preflight, ImportState& state) {
          AddMessageBasePreflight(preflight, state.Installation);
        },
        [](ImportState& state) { return PlanIndexStep(state.Installation, *state.Headers); },
        [](ImportState& state) {
          // Uses the same Headers object that the MSGHDR.BBS row renumbers from, and belongs after
          // that row.
          RebuildMessageIndexes(state.Console, state.Installation, *state.Headers, state.Tables);
        },
        {},
        nullptr,  // checked with MSGHDR.BBS
    },
    {
        "menus",
        Always,
        [](Preflight& preflight, ImportState& state) {
          // Besides adding checks this fills state.Menus, which the plan and the run below read;
          // calling either without the preflight would give it a list nobody has filled.
          AddMenusPreflight(preflight, state.Console, state.Installation, state.Menus);
        },
        [](ImportState& state) {
          return PlanMenuStep(state.Installation, state.Menus, state.Tables, state.Access);
        },
        [](ImportState& state) {
          RenumberMenus(state.Console, state.Installation, state.Env, state.Tables, state.Menus);
        },
        "The Menu Files",
        CheckMenuStep,
    },
    {
        "COMBINED.BBS",
        Always,
        [](Preflight& preflight, ImportState& state) {
          AddCombinedPreflight(preflight, state.Installation);
        },
        [](ImportState& state) {
          return PlanCombinedStep(state.Installation, state.Tables, state.Access, state.Preview);
        },
        [](ImportState& state) {
          RebuildCombined(state.Console, state.Installation, state.Tables);
        },
        "COMBINED.BBS, LASTREAD.BBS",
        CheckCombinedStep,
    },
    {
        "QUICKCFG.DAT",
        Always,
        [](Preflight& preflight, ImportState& state) {
          AddConfigBoardsPreflight(preflight, state.Installation);
        },
        [](ImportState& state) {
          return PlanConfigBoardsStep(state.Installation, state.Tables, state.Access);
        },
        [](ImportState& state) { UpdateConfigBoards(state.Installation, state.Tables); },
        {},
        nullptr,  // VerifyRun::CheckSystemConfig: the directories the later checks need
    },
    {
        "LASTREAD.BBS",
        Always,  // with extended pointers off it only says so
        [](Preflight& preflight, ImportState& state) {
          AddLastReadPreflight(preflight, state.Console, state.Installation);
        },
        [](ImportState& state) {
          return PlanLastReadStep(state.Installation, state.Tables, state.Access, state.Preview);
        },
        [](ImportState& state) { UpdateLastRead(state.Console, state.Installation, state.Tables); },
        {},  // under COMBINED.BBS's step line
        CheckLastReadStep,
    },
};

// Evaluated by the compiler, so a row with an empty name or a null function breaks the build
// instead of failing when it is called. CheckHeading and Check are left out of the test because
// several rows leave them empty on purpose.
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

// The span refers to a table with static storage, so callers may keep it for the whole run.
std::span<const ImportStep> ImportSteps() { return kSteps; }

}  // namespace brdshufl
