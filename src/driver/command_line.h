// The command line: exactly one switch, /L, /O, /I, /C, /U, /P or /V, in either case; or a request
// for the usage text (--help, -h, /?) or the version (--version).
#pragma once

#include <span>
#include <string>

#include "core/console.h"
#include "host/record_file.h"

namespace brdshufl {

// The modes a run performs, in the order the driver runs them: export, import, listing.
struct ModeFlags {
  bool ExportRequested = false;
  bool ImportRequested = false;
  bool ListRequested = false;
  bool CompressRequested = false;  // /C: the export leaves out its editing hint
  bool UndoRequested = false;
  bool PreviewRequested = false;  // /P: the checks and the plan of /I, changing nothing
  bool VerifyRequested = false;   // /V: the check of the installation
};

struct ParsedSwitch {
  // kNoArgument, kHelp and kVersion are answered without the installation; kUsage (a word that
  // is not a switch) shows the same text as kHelp, but only after the installation was read.
  enum class Outcome { kNoArgument, kUsage, kHelp, kVersion, kModes };
  Outcome outcome = Outcome::kNoArgument;
  ModeFlags modes;
};

// Parses the arguments after the program name. The first word of the command line (words are
// separated by blanks or tabs) must be "/" and one of the letters L, O, I, C, U, P, V in either
// case, or exactly one of "--help", "-h", "/?" and "--version"; later words are ignored.
ParsedSwitch ParseSwitch(std::span<const std::string> args);

// How a run with `modes` opens the files it reads: read-only when the modes change nothing (the
// listing or the check alone), so that a read-only copy of an installation can be listed; otherwise
// for reading and writing, so that a file the run could not change is reported before the operator
// edits a list. The usage text (no mode) opens them as the modes that change files do.
host::RecordAccess FileAccessOf(const ModeFlags& modes);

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
