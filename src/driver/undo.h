// The undo (/U): every installation file the last import changed is put back as it was, from
// the undo material that import left (driver/undo_material.h), and the material goes. Also the
// look at the material that the other modes take first.
#pragma once

#include "driver/run_context.h"

namespace brdshufl {

// For the modes that prepare or make changes (/O, /I, /C) and the preview, before anything else:
// when an import was interrupted (armed material that is not complete), or its journal fails
// its own check, says so and halts (exit code 0) with nothing changed. Material left by a run
// that stopped before its first change is removed, with a closing line saying so (not by the
// preview, which changes nothing). Throws RunError when the material cannot be read.
void RequireNoInterruptedImport(const RunContext& run);

// For the listing, after it: the lines that say an import was interrupted, when one was.
void NoteInterruptedImport(const RunContext& run);

// Runs the undo. Before it changes anything it checks every file of the journal by its size and
// checksum (StateOf), so that a copied or restored installation undoes as the original would: a
// file that holds neither what it held before the import nor (where the import finished it) what
// the import made of it has been changed since, and the undo then names each such file and halts
// (exit code 0) with nothing changed; so it does when there is no material, when the journal
// fails its own check or when an original is missing. Once under way (recorded in the journal),
// a stopped undo is finished by the next. Throws RunError on a failure; the material then stays.
void RunUndo(const RunContext& run);

}  // namespace brdshufl
