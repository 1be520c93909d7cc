// The check of the message base for /V: the three index files against the headers, and the
// headers against the areas in use and against the message texts.
#pragma once

#include "core/area_config.h"
#include "core/findings.h"
#include "core/installation.h"
#include "core/step_check.h"

namespace brdshufl {

// Adds to `findings` each inconsistency of the message base of `inst`:
//  - MSGIDX.BBS or MSGTOIDX.BBS with another number of records than MSGHDR.BBS, a record cut
//    short in any of the three, more headers than kMaxHeaders;
//  - a MSGIDX.BBS entry other than its header's number (-1 for a deleted header) and board;
//  - a MSGTOIDX.BBS text other than "* Received *" for a received header, "* Deleted *" for a
//    deleted one (either of the two for a header both deleted and received), the header's
//    recipient (its first 35 characters) for the others; the bytes after the text are not
//    looked at;
//  - MSGINFO.BBS: its counts of the headers not deleted, in all and for each board 1 to 200,
//    not exact; its lowest number above the lowest number of a header not deleted, or its
//    highest below the highest; a file too short for its record;
//  - two headers not deleted with one number; a header not deleted whose number is below that
//    of the header not deleted before it on its board; headers not deleted on a board `boards`
//    does not hold (one finding per board: how many, and the first);
//  - a header whose text blocks (MsgHeaderRecord::FirstTextBlock, TextBlockCount) reach past
//    the whole blocks of MSGTXT.BBS.
// Every file is opened read-only and read once, in order, a window of records at a time.
// Returns false when MSGTXT.BBS does not exist: its check is then left out. Throws RunError when
// any other of the files cannot be opened or read.
bool CheckMessageBase(const Installation& inst, const BoardsInUse& boards, Findings& findings);

// The check of the message-base steps: CheckMessageBase, where its directory can be entered, and
// a note of what was not checked.
void CheckMessageBaseStep(StepCheck& check);

}  // namespace brdshufl
