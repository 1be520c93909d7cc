// The import's message-base steps: every header follows its area to the area's new board
// number, the headers of dropped areas are marked deleted, and the three index files are
// regenerated from the headers.
#pragma once

#include "areas/area_map.h"
#include "areas/preflight.h"
#include "driver/console.h"
#include "driver/installation.h"
#include "host/record_file.h"

namespace brdshufl {

// One of the import's opening checks, on MSGHDR.BBS as just opened: a base of more headers
// than 16-bit record positions reach is refused before anything is changed (Halt 0).
void CheckHeaderCount(Console& console, const host::RecordFile& headers);

// What the two steps need before anything is changed: each existing index file opens for
// writing and the message-base directory takes a new file.
void AddMessageBasePreflight(Preflight& preflight, const Installation& inst);

// Rewrites in place every header of MSGHDR.BBS (open for reading and writing, 187-byte
// records) whose area moved or was dropped. Leaves the file open.
void RenumberHeaders(Console& console, host::RecordFile& headers, const AreaTables& tables);

// Regenerates MSGIDX.BBS, MSGTOIDX.BBS and MSGINFO.BBS from the headers, then closes
// MSGHDR.BBS.
void RebuildMessageIndexes(Console& console, const Installation& inst, host::RecordFile& headers,
                           const AreaTables& tables);

}  // namespace brdshufl
