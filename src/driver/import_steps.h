// The steps of the import, each declared once: its preflight checks, its plan (the files it
// changes and the preview's lines), its run and its check of the installation side by side in
// one row. The import walks the rows for the preflight, for the list
// of files it will change, and again for the pipeline; a row that does not apply to a run (the
// AREAS.BBS reindex when the operator chose to go on without AREAS.BBS) is skipped in all three.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/area_config.h"
#include "core/area_map.h"
#include "core/changed_file.h"
#include "core/console.h"
#include "core/installation.h"
#include "core/preflight.h"
#include "core/step_check.h"
#include "core/step_plan.h"
#include "echolist/areas_list.h"
#include "host/path.h"
#include "host/record_file.h"
#include "menus/menu_step.h"
#include "msgbase/message_base.h"

namespace brdshufl {

// What the import has gathered by the time its steps are walked.
struct ImportState {
  brdshufl::Console& Console;
  const brdshufl::Installation& Installation;
  const host::EnvLookup& Env;
  host::RecordAccess Access;  // how the files are opened: for the preview, asking only
  bool Preview;               // the plans count what changes; the run needs only their files
  AreaTables Tables;
  std::optional<brdshufl::AreasList> AreasList;  // pass 1 of AREAS.BBS, while AreasSupport is on
  std::optional<MessageHeaders> Headers;         // from the first opening check on
  std::vector<AreaConfigRecord> NewConfig;       // the rebuilt MSGCFG.DAT, record for record
  MenuFiles Menus;                               // what the menu step's preflight found
  HeaderPlan HeaderChanges;                      // what the header pass changed, once it ran
};

struct ImportStep {
  // The step as the trace names it.
  std::string_view Name;
  // Whether the step belongs to this run.
  bool (*Applies)(const ImportState& state);
  // Adds the checks that make sure, before anything is changed, that the step can do its work.
  void (*AddPreflight)(Preflight& preflight, ImportState& state);
  // What the step will change; evaluated once the preflight and the list checks have run, it
  // reads the step's files and changes nothing. Throws RunError when a file does not read.
  StepPlan (*Plan)(ImportState& state);
  // Does the step's work. Throws RunError, or Halt after the step's own report.
  void (*Run)(ImportState& state);
  // The step's check of the installation (/V), and the files its step line names: the check
  // walks the rows in their order, and a row with no heading is checked under the one before.
  // nullptr for the steps the check looks at first, as the others need what they read
  // (MSGCFG.DAT, QUICKCFG.DAT), and for one a row before checks (the indexes).
  std::string_view CheckHeading;
  void (*Check)(StepCheck& check);
};

// The steps in pipeline order; the rebuild of MSGCFG.DAT comes first.
std::span<const ImportStep> ImportSteps();

}  // namespace brdshufl
