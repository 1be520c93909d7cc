// What every mode of a run works with.
#pragma once

#include "driver/command_line.h"
#include "core/console.h"
#include "core/installation.h"

namespace brdshufl {

struct RunContext {
  Console& console;
  const Installation& installation;
  const ModeFlags& modes;
};

}  // namespace brdshufl
