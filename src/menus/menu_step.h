// The import's menu step: in every menu file of the menu directory, each message-area command
// follows its area to the area's new number; records that point at a dropped area go to
// BADMENU.TXT and records whose number cannot be read to MENU.ERR, both in the start directory.
#pragma once

#include "core/area_map.h"
#include "core/preflight.h"
#include "core/console.h"
#include "core/installation.h"

namespace brdshufl {

// What the step needs before anything is changed. The menu directory (MenuPath without one
// trailing separator, the QuickBBS directory when MenuPath is empty) must be one that can be
// entered: otherwise "Bad Dir" and Halt 0, after the path layer's line on an unmapped drive.
// Each *.mnu entry there must open for reading and writing, and an earlier report in the start
// directory for writing: otherwise RunError.
void AddMenusPreflight(Preflight& preflight, Console& console, const Installation& inst);

// Enters the menu directory, renumbers the menu files there (in byte-wise order of their names)
// with their reports, and returns to the start directory. Throws RunError on any failure; the
// records and report blocks written before it stay.
void RenumberMenus(Console& console, const Installation& inst, const AreaTables& tables);

}  // namespace brdshufl
