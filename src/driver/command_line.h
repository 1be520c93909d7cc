// The command line: exactly one switch of the table (driver/switches.h), in either case; or a
// request for the usage text (--help, -h, /?) or the version (--version).
#pragma once

#include <span>
#include <string>

#include "core/console.h"
#include "driver/switches.h"

namespace brdshufl {

struct ParsedSwitch {
  // kNoArgument, kHelp and kVersion are answered without the installation; kUsage (a word that
  // is not a switch) shows the same text as kHelp, but only after the installation was read.
  enum class Outcome { kNoArgument, kUsage, kHelp, kVersion, kModes };
  Outcome Outcome = Outcome::kNoArgument;
  ModeFlags Modes;
  // The row the run follows: the switch's for kModes, NotASwitch() for kUsage.
  const Switch* Row = nullptr;
};

// Parses the arguments after the program name. The first word of the command line (words are
// separated by blanks or tabs) must be "/" and the letter of one of Switches() in either case, or
// exactly one of "--help", "-h", "/?" and "--version"; later words are ignored.
ParsedSwitch ParseSwitch(std::span<const std::string> args);

// Why the usage text is shown: asked for (no argument, --help), or for a word that is not a
// switch, which leaves the work the operator meant undone.
enum class UsageReason { kAskedFor, kNotASwitch };

// Shows the usage text, which ends with what QUICK and DOSDRIVE_X mean and where BRDSHUFL.DOC
// is, and ends the run with exit code 0 (throws Halt, of kind kNotDone for kNotASwitch).
[[noreturn]] void ShowUsage(Console& console, UsageReason reason);

// Writes the version line where the cursor stands, leaving the rest of the screen as it is,
// and ends the run with exit code 0 (throws Halt).
[[noreturn]] void ShowVersion(Console& console);

}  // namespace brdshufl
