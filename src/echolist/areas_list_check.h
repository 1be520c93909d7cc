// The check of AREAS.BBS for /V: every line read as pass 1 of the import reads it, against the
// areas in use.
#pragma once

#include "core/area_config.h"
#include "core/findings.h"
#include "core/installation.h"
#include "core/step_check.h"

namespace brdshufl {

// Adds to `findings` each line of AREAS.BBS that pass 1 of an import would stop at (a numbered
// line whose number does not read, or designates no record of MSGCFG.DAT), each numbered line
// whose board holds no area in `boards`, and each numbered line whose board an earlier line
// names too. AREAS.BBS is opened read-only and read once. Returns false, adding nothing, when
// AREAS.BBS does not exist (an import then asks whether to go on without it). Throws RunError
// when it exists but cannot be opened or read.
bool CheckAreasList(const Installation& inst, const BoardsInUse& boards, Findings& findings);

// The step's check: CheckAreasList, and a note when there is no AREAS.BBS.
void CheckAreasStep(StepCheck& check);

}  // namespace brdshufl
