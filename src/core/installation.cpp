#include "core/installation.h"

#include <optional>

#include "host/disk.h"
#include "host/dos_errors.h"
#include "host/file_system.h"
#include "host/record_file.h"
#include "host/run_end.h"

namespace brdshufl {
namespace {

// The line shown before the "Runtime error" line when QUICKCFG.DAT does not open.
std::string QuickNotice(const std::string& quick) {
  const std::string rule = "QUICK Must Name The QuickBBS System Directory";
  // An empty value would leave a gap in the other sentence, so it gets a wording that names the
  // root directory.
  if (quick.empty()) return "QUICKCFG.DAT Is Looked For In /, As QUICK Is Not Set: " + rule;
  return "QUICKCFG.DAT Is Looked For In " + quick + ", Named By QUICK: " + rule;
}

// The line shown before the "Runtime error" line when QUICKCFG.DAT at `path` does not open with
// `access` (DOS error `error`): QUICK is named only where there is no such file, else what
// stopped this user; nothing for any other failure, which its own line explains.
std::string OpenFailureNotice(const host::HostPath& path, host::RecordAccess access, int error,
                              const std::string& quick) {
  if (error == host::kFileNotFound || error == host::kPathNotFound) return QuickNotice(quick);
  if (error != host::kAccessDenied) return {};
  const std::optional<host::EntryInfo> entry = host::Inspect(host::RealPathOf(path));
  if (entry && entry->Directory) return QuickNotice(quick);
  if (access == host::RecordAccess::kReadOnly) return "QUICKCFG.DAT Cannot Be Read By This User";
  return "QUICKCFG.DAT Cannot Be Opened For Writing By This User";
}

SystemConfigRecord ReadSystemConfig(const host::HostPath& path, host::RecordAccess access,
                                    const std::string& quick) {
  int error = 0;
  auto file = host::RecordFile::TryOpen(path, SystemConfigRecord::kSize, error, access);
  if (!file) {
    throw RunError(error, host::FileLocation("open", path),
                   OpenFailureNotice(path, access, error, quick));
  }
  SystemConfigRecord record;
  file->Read(0, record.Bytes);
  file->Close();
  return record;
}

}  // namespace

// DOS stores every name in upper case, so the program names every file so; an existing file is
// used under its entry's own name whatever its letter case (host::ResolvePath).
Installation InstallationPaths(const host::HostPath& quick_dir, const std::string& start_dir) {
  Installation inst;
  inst.QuickDir = quick_dir;
  inst.StartDir = start_dir;
  inst.QuickCfgFile = quick_dir.Join("QUICKCFG.DAT");
  inst.CombinedFile = quick_dir.Join("COMBINED.BBS");
  inst.MsgCfgFile = quick_dir.Join("MSGCFG.DAT");
  inst.AreasFile = quick_dir.Join("AREAS.BBS");
  inst.MsgCfgOldFile = quick_dir.Join("MSGCFG.OLD");

  inst.MsgCfgIdxFile = host::FileInDirectory(start_dir, "MSGCFG.IDX");
  inst.MsgCfgBakFile = host::FileInDirectory(start_dir, "MSGCFG.BAK");
  inst.MsgCfgTmpFile = host::FileInDirectory(start_dir, "MSGCFG.TMP");
  inst.MsgCfgLstFile = host::FileInDirectory(start_dir, "MSGCFG.LST");
  inst.BrdShuflNumFile = host::FileInDirectory(start_dir, "BRDSHUFL.NUM");
  inst.BrdShuflMapFile = host::FileInDirectory(start_dir, "BRDSHUFL.MAP");

  PlaceMessageBase(inst, quick_dir);
  inst.MenuDir = quick_dir;
  return inst;
}

// Sets every message-base path in one go, so a second call replaces the first placement completely
// and leaves no file behind in the old directory.
void PlaceMessageBase(Installation& inst, const host::HostPath& msg_base_dir) {
  inst.MsgBaseDir = msg_base_dir;
  inst.MsgToIdxFile = msg_base_dir.Join("MSGTOIDX.BBS");
  inst.MsgInfoFile = msg_base_dir.Join("MSGINFO.BBS");
  inst.MsgIdxFile = msg_base_dir.Join("MSGIDX.BBS");
  inst.MsgHdrFile = msg_base_dir.Join("MSGHDR.BBS");
  inst.MsgTxtFile = msg_base_dir.Join("MSGTXT.BBS");
  inst.LastReadFile = msg_base_dir.Join("LASTREAD.BBS");
  inst.LastReadWorkFile = msg_base_dir.Join("LASTREAD.TMP");
}

void PlaceMenus(Installation& inst, const std::string& menu_path, const host::EnvLookup& env) {
  inst.MenuPath = menu_path;
  if (menu_path.empty()) {
    inst.MenuDir = inst.QuickDir;
    return;
  }
  std::string path = menu_path;
  if (path.size() > 1 && host::EndsWithSeparator(path)) path.pop_back();
  inst.MenuDir = host::MapDosPath(path, env, inst.StartDir);
}

host::HostPath QuickDirectoryOf(const host::EnvLookup& env) {
  std::string quick = env("QUICK");
  if (!host::EndsWithSeparator(quick)) quick += '\\';
  return host::MapDosPath(quick, env, host::CurrentDirectory());
}

Installation LoadInstallation(const host::EnvLookup& env, host::RecordAccess access) {
  const std::string start_dir = host::CurrentDirectory();
  const std::string quick_value = env("QUICK");
  Installation inst = InstallationPaths(QuickDirectoryOf(env), start_dir);

  inst.SystemConfig = ReadSystemConfig(inst.QuickCfgFile, access, quick_value);
  inst.ExtendedLastRead = inst.SystemConfig.ExtendedLastRead() == 1;
  if (const std::string msg_base_path = inst.SystemConfig.MsgBasePath(); !msg_base_path.empty()) {
    PlaceMessageBase(inst, host::MapDosPath(msg_base_path, env, start_dir));
  }
  PlaceMenus(inst, inst.SystemConfig.MenuPath(), env);
  return inst;
}

}  // namespace brdshufl
