// The import's steps on the per-user tables and the system configuration: each user's
// combined-area flags and last-read pointers, and the two board numbers of QUICKCFG.DAT,
// follow their areas to the areas' new board numbers.
#pragma once

#include "core/area_map.h"
#include "core/console.h"
#include "core/installation.h"
#include "core/preflight.h"
#include "core/step_plan.h"
#include "core/system_config.h"
#include "host/record_file.h"

namespace brdshufl {

// What RebuildCombined needs before anything is changed: COMBINED.BBS opens for reading and
// writing and can be replaced; each failure a RunError as the step's own open or create would
// give.
void AddCombinedPreflight(Preflight& preflight, const Installation& inst);

// What UpdateConfigBoards needs: QUICKCFG.DAT opens for reading and writing (else RunError).
void AddConfigBoardsPreflight(Preflight& preflight, const Installation& inst);

// What UpdateLastRead needs, with extended last-read pointers on: LASTREAD.BBS opens for
// reading and writing (else the step's own report and Halt 0) and its directory takes the new
// file LASTREAD.TMP (else RunError). Nothing with them off.
void AddLastReadPreflight(Preflight& preflight, Console& console, const Installation& inst);

// What RebuildCombined and UpdateLastRead would do to a table, read with `access` and changed
// in nothing: how many users it holds, and how many of their records would change. Throw
// RunError when the table does not open or read.
struct UsersPlan {
  uint64_t Users = 0;
  uint64_t Moved = 0;
};
UsersPlan PlanCombined(const Installation& inst, const AreaTables& tables,
                       host::RecordAccess access);
UsersPlan PlanLastRead(const Installation& inst, const AreaTables& tables,
                       host::RecordAccess access);

// The record of QUICKCFG.DAT as it stands, and as UpdateConfigBoards would leave it. Throws
// RunError when it does not open or read.
struct ConfigBoardsPlan {
  SystemConfigRecord Before;
  SystemConfigRecord After;
};
ConfigBoardsPlan PlanConfigBoards(const Installation& inst, const AreaTables& tables,
                                  host::RecordAccess access);

// The plans of the three steps: the files each changes, and the preview's line. The users are
// counted (PlanCombined, PlanLastRead) only for the preview (`preview`): the files are the same
// either way.
StepPlan PlanCombinedStep(const Installation& inst, const AreaTables& tables,
                          host::RecordAccess access, bool preview);
StepPlan PlanConfigBoardsStep(const Installation& inst, const AreaTables& tables,
                              host::RecordAccess access);
StepPlan PlanLastReadStep(const Installation& inst, const AreaTables& tables,
                          host::RecordAccess access, bool preview);

// Moves each user's combined-area flags with their areas: each record of COMBINED.BBS is
// converted straight into the new file beside it (bytes past BoardCount 0), which then takes
// its place whole. Throws RunError on failure; COMBINED.BBS is then as it was.
void RebuildCombined(Console& console, const Installation& inst, const AreaTables& tables);

// Translates the two board fields of the record of QUICKCFG.DAT, as it stands now. When one
// changes, the file is written anew beside the old one, every other byte kept, and takes its
// place whole; otherwise it is left alone. No output. Throws RunError on failure; QUICKCFG.DAT is
// then as it was.
void UpdateConfigBoards(const Installation& inst, const AreaTables& tables);

// With extended last-read pointers on, moves each user's pointers with their areas: the new
// records go to the work file beside LASTREAD.BBS (pointers past BoardCount 0), which then
// takes its place whole. Otherwise only the bypass line. Halts (code 0) after its report when
// LASTREAD.BBS does not open; throws RunError on any other failure. Either way LASTREAD.BBS
// is then as it was and no work file is left.
void UpdateLastRead(Console& console, const Installation& inst, const AreaTables& tables);

}  // namespace brdshufl
