// The check of MSGCFG.DAT for /V: what the export would refuse, and what an import could not
// rebuild as it was.
#pragma once

#include "core/area_config.h"
#include "core/findings.h"
#include "host/record_file.h"

namespace brdshufl {

// Adds to `findings` each problem of MSGCFG.DAT, open as `file` and read into `config`: other
// than exactly 200 records, a record cut short, and, for each board in use, a name the export
// refuses (a line feed or Ctrl-Z in it), a name longer than the 66 characters the import finds
// areas by, and a name an earlier board has too (compared as the import compares them).
// Throws RunError when the size of `file` cannot be taken.
void CheckAreaConfig(host::RecordFile& file, const AreaNameTable& config, Findings& findings);

}  // namespace brdshufl
