// Windows has no table of other processes' open files that this look reads yet: no process is
// looked at, and the run says so.
#include "host/open_files.h"

namespace brdshufl::host {

OpenFilesLook FindOpenFileHolders(const std::vector<std::string>& /*files*/) {
  OpenFilesLook look;
  look.no_table = true;
  return look;
}

}  // namespace brdshufl::host
