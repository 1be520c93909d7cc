// The checks of the per-user tables and of the board numbers of QUICKCFG.DAT for /V.
#pragma once

#include "core/area_config.h"
#include "core/findings.h"
#include "core/installation.h"
#include "core/step_check.h"
#include "core/system_config.h"

namespace brdshufl {

// Adds a finding on QUICKCFG.DAT for each of its two board numbers (the netmail board,
// BoardRef16, and the forgotten-password board, BoardRef8) that is neither 0 nor a board
// `boards` holds.
void CheckConfigBoards(const SystemConfigRecord& config, const BoardsInUse& boards,
                       Findings& findings);

// Adds a finding when COMBINED.BBS ends in a partial record. The file is opened read-only and
// measured, not read. Throws RunError when it cannot be opened.
void CheckCombined(const Installation& inst, Findings& findings);

// While extended last-read pointers are on: adds a finding when LASTREAD.BBS ends in a partial
// record, or is missing (an import would stop at it). The file is opened read-only and
// measured, not read. Returns false, looking at nothing, when the pointers are off (the
// records are then of no layout the program knows). Throws RunError when an existing
// LASTREAD.BBS cannot be opened.
bool CheckLastRead(const Installation& inst, Findings& findings);

// The checks of the COMBINED.BBS and LASTREAD.BBS steps: CheckCombined; CheckLastRead where the
// message base directory can be entered, and a note of what was not checked.
void CheckCombinedStep(StepCheck& check);
void CheckLastReadStep(StepCheck& check);

}  // namespace brdshufl
