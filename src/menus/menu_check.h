// The check of the menus for /V: each message-area command of each menu file read by the rules
// of the menu step.
#pragma once

#include <cstddef>

#include "core/area_config.h"
#include "core/findings.h"
#include "core/step_check.h"
#include "host/path.h"

namespace brdshufl {

// Adds to `findings`, for each record of each menu file in `dir` (the menu directory,
// Installation::MenuDir) whose command names a message area, what an import would report of it: an
// area number that cannot be read (MENU.ERR), and an area `boards` does not hold (BADMENU.TXT
// for an empty slot; also a number past the 200 boards, which the import leaves as it is).
// Area 0 is left alone, as the import leaves it. Entries whose names match each other ignoring
// letter case are added as a name clash and not read. Each menu file is opened read-only and
// read once. Returns the number of menu files read. Throws RunError when the directory cannot
// be searched or a menu file cannot be opened or read.
size_t CheckMenus(const host::HostPath& dir, const BoardsInUse& boards, Findings& findings);

// The step's check: CheckMenus of the menu directory, where it can be entered, and a note of how
// many menu files were read.
void CheckMenuStep(StepCheck& check);

}  // namespace brdshufl
