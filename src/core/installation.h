// The installation: where the QuickBBS files and the work files are, fixed once at start, and
// the system configuration record read from QUICKCFG.DAT.
#pragma once

#include <string>

#include "core/console.h"
#include "core/system_config.h"
#include "host/path.h"
#include "host/record_file.h"

namespace brdshufl {

struct Installation {
  host::HostPath QuickDir;    // the QuickBBS system directory, ending with a separator
  std::string StartDir;       // the current directory at start, absolute
  host::HostPath MsgBaseDir;  // directory of the message base, ending with a separator

  // Files in QuickDir.
  host::HostPath QuickCfgFile;
  host::HostPath MsgCfgFile;
  host::HostPath MsgCfgOldFile;
  host::HostPath AreasFile;
  host::HostPath CombinedFile;
  // Files of the message base.
  host::HostPath MsgHdrFile;
  host::HostPath MsgIdxFile;
  host::HostPath MsgToIdxFile;
  host::HostPath MsgInfoFile;
  host::HostPath MsgTxtFile;  // the message texts, which only the check of /V reads
  host::HostPath LastReadFile;
  host::HostPath LastReadWorkFile;
  // Work files in StartDir.
  host::HostPath MsgCfgTmpFile;
  host::HostPath MsgCfgIdxFile;
  host::HostPath MsgCfgBakFile;  // an edited MSGCFG.IDX that an export would have replaced
  host::HostPath MsgCfgLstFile;
  host::HostPath BrdShuflNumFile;
  host::HostPath BrdShuflMapFile;  // the map of the last import's board numbers

  std::string MenuPath;  // as QUICKCFG.DAT stores it
  // The menu directory: MenuPath without one trailing separator (a lone separator stays: the
  // root), its DOS path mapped; the QuickBBS directory when MenuPath is empty.
  host::HostPath MenuDir;
  SystemConfigRecord SystemConfig;
  bool ExtendedLastRead = false;
};

// The paths of an installation whose QuickBBS directory is `quick_dir` (ending with a
// separator), run from `start_dir` (absolute), with its message base and menus in `quick_dir`.
// The system configuration is left empty.
Installation InstallationPaths(const host::HostPath& quick_dir, const std::string& start_dir);

// Places the message-base files of `inst` in `msg_base_dir` (ending with a separator).
void PlaceMessageBase(Installation& inst, const host::HostPath& msg_base_dir);

// Sets MenuPath of `inst` to `menu_path` and MenuDir to the directory it names, DOS paths mapped
// through `env`.
void PlaceMenus(Installation& inst, const std::string& menu_path, const host::EnvLookup& env);

// The QuickBBS directory that QUICK (a host path or a DOS path; unset or empty means the root
// directory) names, ending with a separator, relative paths taken from the current directory.
host::HostPath QuickDirectoryOf(const host::EnvLookup& env);

// Takes the QuickBBS directory from QUICK (QuickDirectoryOf), fixes every path and reads the
// record of QUICKCFG.DAT, opened with `access`. Throws RunError when QUICKCFG.DAT cannot be opened
// (with a notice that names the directory QUICK gave where there is no such file, or says that
// this user may not open it) or is shorter than one record (error 100).
Installation LoadInstallation(const host::EnvLookup& env, host::RecordAccess access);

}  // namespace brdshufl
