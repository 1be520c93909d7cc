#include "core/installation.h"

#include "host/file_system.h"
#include "host/record_file.h"

namespace brdshufl {
namespace {

SystemConfigRecord ReadSystemConfig(const host::HostPath& path) {
  SystemConfigRecord record;
  auto file = host::RecordFile::Open(path, SystemConfigRecord::kSize);
  file.Read(0, record.Bytes);
  file.Close();
  return record;
}

}  // namespace

Installation InstallationPaths(const host::HostPath& quick_dir, const std::string& start_dir) {
  Installation inst;
  inst.QuickDir = quick_dir;
  inst.StartDir = start_dir;
  inst.QuickCfgFile = quick_dir.Join("quickcfg.dat");
  inst.CombinedFile = quick_dir.Join("combined.bbs");
  inst.MsgCfgFile = quick_dir.Join("msgcfg.dat");
  inst.AreasFile = quick_dir.Join("areas.bbs");
  inst.MsgCfgOldFile = quick_dir.Join("MSGCFG.OLD");

  inst.CombinedWorkFile = host::FileInDirectory(start_dir, "Combined.tmp");
  inst.MsgCfgIdxFile = host::FileInDirectory(start_dir, "Msgcfg.idx");
  inst.MsgCfgTmpFile = host::FileInDirectory(start_dir, "msgcfg.tmp");
  inst.MsgCfgLstFile = host::FileInDirectory(start_dir, "Msgcfg.lst");
  inst.BrdShuflNumFile = host::FileInDirectory(start_dir, "BRDSHUFL.NUM");
  inst.BrdShuflMapFile = host::FileInDirectory(start_dir, "BRDSHUFL.MAP");

  inst.MsgBaseDir = quick_dir;
  inst.MsgToIdxFile = quick_dir.Join("msgtoidx.bbs");
  inst.MsgInfoFile = quick_dir.Join("msginfo.bbs");
  inst.MsgIdxFile = quick_dir.Join("msgidx.bbs");
  inst.MsgHdrFile = quick_dir.Join("msghdr.bbs");
  inst.LastReadFile = quick_dir.Join("lastread.bbs");
  inst.LastReadWorkFile = quick_dir.Join("lastread.TMP");
  return inst;
}

void PlaceMessageBase(Installation& inst, const host::HostPath& msg_base_dir) {
  inst.MsgBaseDir = msg_base_dir;
  inst.MsgToIdxFile = msg_base_dir.Join("MSGTOIDX.BBS");
  inst.MsgInfoFile = msg_base_dir.Join("MSGINFO.BBS");
  inst.MsgIdxFile = msg_base_dir.Join("MSGIDX.BBS");
  inst.MsgHdrFile = msg_base_dir.Join("MSGHDR.BBS");
  inst.LastReadFile = msg_base_dir.Join("lastread.bbs");
  inst.LastReadWorkFile = msg_base_dir.Join("Lastread.tmp");
}

Installation LoadInstallation(Console& console, const host::EnvLookup& env) {
  console.BeginRun();

  const std::string start_dir = host::CurrentDirectory();
  std::string quick = env("QUICK");
  if (!host::EndsWithSeparator(quick)) quick += '\\';
  Installation inst = InstallationPaths(host::MapDosPath(quick, env, start_dir), start_dir);

  inst.SystemConfig = ReadSystemConfig(inst.QuickCfgFile);
  inst.ExtendedLastRead = inst.SystemConfig.ExtendedLastRead() == 1;
  if (const std::string msg_base_path = inst.SystemConfig.MsgBasePath(); !msg_base_path.empty()) {
    PlaceMessageBase(inst, host::MapDosPath(msg_base_path, env, start_dir));
  }
  inst.MenuPath = inst.SystemConfig.MenuPath();
  return inst;
}

}  // namespace brdshufl
