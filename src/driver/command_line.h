// The command line: exactly one switch, /L, /O, /I, /C or /U, in either case.
#pragma once

#include <span>
#include <string>

#include "core/console.h"

namespace brdshufl {

// The modes a run performs, in the order the driver runs them: export, import, listing.
struct ModeFlags {
  bool ExportRequested = false;
  bool ImportRequested = false;
  bool ListRequested = false;
  bool CompressRequested = false;  // /C: the export leaves out its editing hint
  bool UndoRequested = false;
};

struct ParsedSwitch {
  enum class Outcome { kNoArgument, kUsage, kModes };
  Outcome outcome = Outcome::kNoArgument;
  ModeFlags modes;
};

// Parses the arguments after the program name. The first word of the command line (words are
// separated by blanks or tabs) must be "/" and one of the letters L, O, I, C, U in either case;
// later words are ignored.
ParsedSwitch ParseSwitch(std::span<const std::string> args);

// Shows the usage text and ends the run with exit code 0 (throws Halt).
[[noreturn]] void ShowUsage(Console& console);

}  // namespace brdshufl
