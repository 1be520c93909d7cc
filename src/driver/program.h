// The program's spine: one run from the command line to its exit code.
#pragma once

#include <span>
#include <string>

#include "host/keyboard.h"
#include "host/path.h"
#include "host/screen.h"

namespace brdshufl {

struct HostServices {
  host::Screen& Screen;
  host::Keyboard& Keyboard;
  host::EnvLookup Env;
};

// Runs the program with the arguments after its name and returns the exit code. Every end of
// the run (normal, usage, a halt, a runtime error, an operator break) passes through the exit
// handler, which shows the cursor again if the run hid it and restores the terminal mode; the
// files of the run are closed before it. A mode that stops before it changed an installation
// file ends with "Nothing Has Been Changed" (unless its last line says so), before the lines of
// a runtime error; with BRDSHUFL_STRICT_EXIT set in the environment, a stop that left the work
// of its switch undone with code 0 exits kExitNotDone instead.
int RunProgram(std::span<const std::string> args, HostServices& host);

// The process entry: readies the standard descriptors, the break signals and the test seam,
// then runs the program on the real screen and keyboard.
int DriverMain(int argc, char** argv);

}  // namespace brdshufl
