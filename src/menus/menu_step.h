// The import's menu step: in every menu file of the menu directory, each message-area command
// follows its area to the area's new number; records that point at a dropped area go to
// BADMENU.TXT and records whose number cannot be read to MENU.ERR, both in the start directory.
#pragma once

#include "areas/area_map.h"
#include "areas/preflight.h"
#include "driver/console.h"
#include "driver/installation.h"

namespace brdshufl {

// What the step needs before anything is changed: the menu directory can be entered and each
// menu file in it opens for reading and writing.
void AddMenusPreflight(Preflight& preflight, Console& console, const Installation& inst);

// Enters the menu directory, renumbers the menu files there and returns to the start
// directory.
void RenumberMenus(Console& console, const Installation& inst, const AreaTables& tables);

}  // namespace brdshufl
