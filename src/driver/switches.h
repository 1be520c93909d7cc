// The switches of the command line, one row each: its letter, the modes its run sees, how it
// opens the installation's files, the lock it takes, its lines of the usage text and the
// function that runs it. The parser, the usage text, the run and the tests all read this table:
// a new switch is a row and its run function.
#pragma once

#include <span>
#include <string_view>

#include "host/directory_lock.h"
#include "host/record_file.h"

namespace brdshufl {

struct RunContext;

// What a run's modules ask of the switch they run under.
struct ModeFlags {
  bool ExportRequested = false;
  bool ImportRequested = false;
  bool ListRequested = false;
  bool CompressRequested = false;  // /C: the export leaves out its editing hint
  bool UndoRequested = false;
  bool PreviewRequested = false;  // /P: the checks and the plan of /I, changing nothing
  bool VerifyRequested = false;   // /V: the check of the installation
};

struct Switch {
  // The letter after "/", as the usage text writes it; the command line takes either case.
  char Letter;
  ModeFlags Modes;
  // How the run opens the record files it reads: read-only for the switches that change
  // nothing, so that a read-only copy of an installation can be listed; for reading and writing
  // for those that change files, so that a file the run could not change is reported before the
  // operator edits a list; asking only for the preview.
  host::RecordAccess Access;
  // Exclusive for the switches that change the installation; shared for those that only read
  // it, so that any number of readers may run beside each other.
  host::LockKind Lock;
  // Lines longer than the screen wrap to the next row rather than being cut.
  bool WrapsLines;
  // Its lines of the usage text, separated by '\n'; each is indented below the heading, and an
  // empty one leaves a blank line.
  std::string_view Usage;
  // Runs the switch once the installation is locked and loaded.
  void (*Run)(const RunContext& run);
};

// The switches, in the order of the usage text.
std::span<const Switch> Switches();

// The switch of `letter` in either case; nullptr for a letter that names none.
const Switch* FindSwitch(char letter);

// What a run does with a word that is not a switch: it reads the installation as the switches
// that change files do, under a shared lock, then shows the usage text.
const Switch& NotASwitch();

}  // namespace brdshufl
