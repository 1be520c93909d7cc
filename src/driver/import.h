// The area import (/I, and the second half of /C): MSGCFG.DAT rebuilt in the order of the
// names in MSGCFG.IDX, and every file that refers to areas by number renumbered to match.
//
// The import refuses, before anything is changed, when its input files are missing, when
// BRDSHUFL.NUM or MSGCFG.DAT no longer match the MSGCFG.TMP snapshot of the export, or when a
// later step could not do its work (the preflight). MSGCFG.DAT is written under a temporary
// name and takes its place only when the list has proved complete; a list with a name not
// found, a name missing, a name twice or an empty line leaves MSGCFG.DAT as it was and keeps
// every work file (MSGCFG.IDX, MSGCFG.TMP, BRDSHUFL.NUM, MSGCFG.OLD), so that the corrected list
// imports.
#pragma once

#include "driver/run_context.h"

namespace brdshufl {

// Runs the import. Halts with exit code 100 when MSGHDR.BBS cannot be opened and with exit
// code 0 for every stop it reports itself; throws RunError for any other failure.
void RunImport(const RunContext& run);

// Runs the preview (/P): the import's checks, in its order and with its messages and exit codes
// where one stops it (without asking about a missing AREAS.BBS: it says the import will ask), then
// what the import would change, from its steps' plans. Opens nothing for writing and changes
// nothing. Throws RunError where the import would.
void RunPreview(const RunContext& run);

}  // namespace brdshufl
