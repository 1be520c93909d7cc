// The exit codes of a run. An I/O failure that no step handles itself ends with its DOS error
// number instead ("Runtime error NNN", host/dos_errors.h).
#pragma once

namespace brdshufl {

// A normal end of any mode, the usage text, and every stop the program reports with a message
// of its own (batch files written for the DOS program rely on these being 0), except:
inline constexpr int kExitNormal = 0;
// The check of the installation (/V) found at least one problem.
inline constexpr int kExitProblemsFound = 1;
// A run that stops without doing what its switch asks and changes nothing: /V that could not
// check, and every such stop when BRDSHUFL_STRICT_EXIT is set.
inline constexpr int kExitNotDone = 10;
// The first file of a mode does not open: MSGCFG.DAT for the export ("Error Opening MSGCFG.DAT "),
// MSGHDR.BBS for the import ("Error Opening MSGHDR.BBS").
inline constexpr int kExitFirstFileMissing = 100;
// Memory ran out (the DOS program's heap overflow).
inline constexpr int kExitOutOfMemory = 203;
// The operator broke off the run: Ctrl-C, SIGTERM or SIGHUP.
inline constexpr int kExitOperatorBreak = 255;

}  // namespace brdshufl
