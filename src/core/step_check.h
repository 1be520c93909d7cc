// What an import step's check of the installation (/V) works with: the files it reads, the
// boards MSGCFG.DAT holds, and where it puts what it finds.
#pragma once

#include <string>
#include <vector>

#include "core/area_config.h"
#include "core/findings.h"
#include "core/installation.h"
#include "host/path.h"

namespace brdshufl {

struct StepCheck {
  const Installation& Inst;
  const host::EnvLookup& Env;
  const BoardsInUse& Boards;
  brdshufl::Findings& Findings;
  // Lines shown after the findings of the step: what was not checked, and why, or what was read.
  std::vector<std::string>& Notes;
  // Whether the directories QUICKCFG.DAT names can be entered, as its check found.
  bool MessageBaseFound;
  bool MenusFound;
};

}  // namespace brdshufl
