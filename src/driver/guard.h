// The guard of an installation: one run at a time, and no change while another program holds
// its files open.
#pragma once

#include <string>
#include <vector>

#include "core/console.h"
#include "driver/run_context.h"
#include "host/directory_lock.h"
#include "host/path.h"

namespace brdshufl {

// Takes the lock of the switch `row` (Switch::Lock) on the QuickBBS directory `quick_dir` into
// `held`, for the whole run; call it after Console::BeginRun. When another run holds a lock that
// excludes it, stops at once, waiting for nothing: "Another BRDSHUFL Is Working On This
// Installation" and "Nothing Has Been Changed", then Halt with kExitNormal (kExitNotDone for /V,
// which could not check). Where the file system keeps no such locks, adds "No Lock On This File
// System: Make Sure No Other BRDSHUFL Runs" to `closing_lines` and goes on. A directory that does
// not exist takes no lock: loading the installation then reports it.
void LockInstallation(Console& console, const host::HostPath& quick_dir, const Switch& row,
                      host::DirectoryLock& held, std::vector<std::string>& closing_lines);

// The first call of the switches that change the installation's files (/I, /C, /U) and of the
// preview of an import (/P). Stops the run before anything changes when another process holds one
// of the installation's files open (MSGCFG.DAT, AREAS.BBS, QUICKCFG.DAT, COMBINED.BBS, the message
// base, the menu files): a line "NAME Is Open In Process PID (COMMAND)" for each file and process
// (or "NAME Is Open In Another Program" where the host cannot name it), then "Close It (Stop The
// BBS), Then Run BRDSHUFL Again" and "Nothing Has Been Changed", Halt with kExitNormal. When none
// does, goes on; processes that could not be looked at are then named in one closing line. With
// BRDSHUFL_IGNORE_OPEN_FILES set to a non-empty value, nothing is looked for and a closing line
// says so.
void RequireNoOpenFiles(const RunContext& run);

// For the check of the installation: the same look, as notes (none when no process holds a file
// and every process could be looked at).
std::vector<std::string> OpenFilesNotes(const RunContext& run);

}  // namespace brdshufl
