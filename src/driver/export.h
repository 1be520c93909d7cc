// The area export (/O, and the first half of /C): the work files from which the import
// rebuilds MSGCFG.DAT in a new order.
//
// It writes MSGCFG.TMP (a copy of MSGCFG.DAT, record for record), MSGCFG.OLD (the same copy,
// in the QuickBBS directory; for /C its import writes it, once its checks have passed), MSGCFG.IDX
// (the names of the areas in use, one per line, in board order, for the operator to reorder) and
// BRDSHUFL.NUM (how many areas were listed, and the empty boards). MSGCFG.DAT is only read.
#pragma once

#include "driver/run_context.h"

namespace brdshufl {

// Runs the export. Halts (exit code 100) when MSGCFG.DAT cannot be opened, and (exit code 0)
// when a work file cannot be created (naming it and why), or when MSGCFG.DAT holds more than
// 200 records, a name that cannot stand as a line of MSGCFG.IDX, or two areas of one name;
// those refusals come before any file is written and remove a BRDSHUFL.NUM left from an
// earlier export. Throws RunError on any other failure, and before any file is written when
// several entries match the name of one of its files (host::AmbiguousPathError).
void RunExport(const RunContext& run);

}  // namespace brdshufl
