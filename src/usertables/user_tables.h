// The import's steps on the per-user tables and the system configuration: each user's
// combined-area flags and last-read pointers, and the two board numbers of QUICKCFG.DAT,
// follow their areas to the areas' new board numbers.
#pragma once

#include "areas/area_map.h"
#include "areas/preflight.h"
#include "driver/console.h"
#include "driver/installation.h"

namespace brdshufl {

// What the three steps need before anything is changed: COMBINED.BBS and QUICKCFG.DAT open
// for writing, the work directories take new files, and with extended last-read pointers on,
// LASTREAD.BBS opens for reading and writing (else the step's own report and Halt 0).
void AddUserTablesPreflight(Preflight& preflight, Console& console, const Installation& inst);

// COMBINED.BBS, through the work file Combined.tmp in the start directory.
void RebuildCombined(Console& console, const Installation& inst, const AreaTables& tables);

// The two board fields of QUICKCFG.DAT; every other byte of the record is kept.
void UpdateConfigBoards(const Installation& inst, const AreaTables& tables);

// LASTREAD.BBS, through the work file beside it, when extended last-read pointers are on;
// otherwise only the bypass line.
void UpdateLastRead(Console& console, const Installation& inst, const AreaTables& tables);

}  // namespace brdshufl
