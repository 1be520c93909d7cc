// The check of the installation (/V): every file of it read, each opened read-only, and nothing
// written, not even a report; each inconsistency between the files listed, grouped by file, and
// a closing line that says how many were found.
#pragma once

#include "driver/run_context.h"

namespace brdshufl {

// Runs the check: the undo material, the names of the files and the programs that hold them open
// (notes, OpenFilesNotes), MSGCFG.DAT, QUICKCFG.DAT,
// AREAS.BBS, the message base, the menus, COMBINED.BBS and LASTREAD.BBS, each with its step line
// and then what it found. A name that several entries of a directory match is a finding, and
// the check of the files behind it is left out. Returns when no problem was found; halts with
// kExitProblemsFound after the closing line when one was. Throws RunError when a file it must
// read cannot be opened or read, after showing what it had found.
void RunVerify(const RunContext& run);

}  // namespace brdshufl
