// The area listing (/L): MSGCFG.LST, one line per record of MSGCFG.DAT with its area number
// and name, as a master listing of the areas.
#pragma once

#include <string>
#include <string_view>

#include "driver/run_context.h"

namespace brdshufl {

// The listing line of area `area` with name `name` ("Area Not Defined" for an empty name):
// "Area: ", the number, blanks up to column 13 (5, 4 or 3 of them), the name.
std::string ListingLine(int area, std::string_view name);

// Writes MSGCFG.LST from MSGCFG.DAT, which it only reads, opened with the run's access. Throws
// RunError on any file failure; the lines written before it stay in MSGCFG.LST.
void RunListing(const RunContext& run);

}  // namespace brdshufl
