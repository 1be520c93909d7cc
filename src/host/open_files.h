// Which other processes hold given files open, from the host's own table of processes. The
// look is advisory: a process that opens a file after it, or that keeps no descriptor of it
// (an editor between saves, a program on another machine sharing the directory), is not seen.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brdshufl::host {

// One file held open by one process.
struct OpenFileHolder {
  size_t File = 0;      // the index of the file among those looked for
  int Pid = 0;          // the process; 0 when the host can tell only that another one does
  std::string Command;  // its name, as the host's table gives it
};

struct OpenFilesLook {
  // By file, in the order looked for, then by process id; a process once per file.
  std::vector<OpenFileHolder> Holders;
  // Processes whose open files could not be looked at (another user's, for one who is not
  // root); those that ended during the look do not count.
  size_t Unseen = 0;
  // The host hides other users' processes altogether (a /proc mounted with hidepid=2): how many
  // there are cannot be told.
  bool OthersHidden = false;
  // The process table could not be read at all (no /proc, or a system whose table this look
  // does not read): no process was looked at.
  bool NoTable = false;
};

// Looks at every process but this one for a descriptor of one of `files` (host paths; a file
// that does not exist is passed over), a descriptor matching a file by its device and inode,
// not by the name it was opened under, so that a second path to one file (a bind mount, a hard
// link, another drive letter) is matched too. Changes nothing, is no file operation of the fault
// seam, and throws nothing but std::bad_alloc.
OpenFilesLook FindOpenFileHolders(const std::vector<std::string>& files);

}  // namespace brdshufl::host
