// What every mode of a run works with.
#pragma once

#include <string>
#include <vector>

#include "core/console.h"
#include "core/installation.h"
#include "driver/switches.h"
#include "host/path.h"
#include "host/record_file.h"

namespace brdshufl {

struct RunContext {
  brdshufl::Console& Console;
  const brdshufl::Installation& Installation;
  const ModeFlags& Modes;
  // The environment the run was given: every setting the program reads comes from here.
  const host::EnvLookup& Env;
  // How the run opens the record files it reads (Switch::Access).
  host::RecordAccess Access;
  // Lines the run shows last, after whatever else ends it.
  std::vector<std::string>& ClosingLines;
  // Set once the run begins to change an installation file other than MSGCFG.OLD (the work
  // files, the reports and the undo material do not count): a stop before then ends with
  // "Nothing Has Been Changed".
  bool& InstallationChanged;
};

}  // namespace brdshufl
