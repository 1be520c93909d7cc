/*
 * Works out every path the program uses and returns them in one Installation. The order is fixed
 * by what each part needs: the start directory comes first, then the QuickBBS directory from the
 * QUICK variable, then QUICKCFG.DAT from that directory, whose settings decide where the message
 * base lies. Work files go to the start directory, except the LASTREAD work file, which sits
 * beside the message base.
 */
#include "driver/installation.h"

#include "host/file_system.h"
#include "host/record_file.h"

namespace brdshufl {
namespace {

// The root is a case of its own to avoid a double slash: "/" gives "/msgcfg.tmp", while "/bbs"
// gives "/bbs/msgcfg.tmp".
host::HostPath InDirectory(const std::string& dir, std::string_view name) {
  return {dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name), 0};
}

SystemConfigRecord ReadSystemConfig(const host::HostPath& path) {
  SystemConfigRecord record;
  auto file = host::RecordFile::Open(path, SystemConfigRecord::kSize);
  file.Read(0, record.bytes);
  file.Close();
  return record;
}

}  // namespace

Installation LoadInstallation(Console& console, const host::EnvLookup& env) {
  console.ClearScreen();
  console.HideCursor();

  Installation inst;
  inst.StartDir = host::CurrentDirectory();
  std::string quick = env("QUICK");
  if (!host::EndsWithSeparator(quick)) quick += '\\';
  inst.QuickDir = host::MapDosPath(quick, env, inst.StartDir);

  inst.QuickCfgFile = inst.QuickDir.Join("quickcfg.dat");
  inst.CombinedFile = inst.QuickDir.Join("combined.bbs");
  inst.MsgCfgFile = inst.QuickDir.Join("msgcfg.dat");
  inst.AreasFile = inst.QuickDir.Join("areas.bbs");
  inst.MsgCfgOldFile = inst.QuickDir.Join("MSGCFG.OLD");

  inst.CombinedWorkFile = InDirectory(inst.StartDir, "Combined.tmp");
  inst.MsgCfgIdxFile = InDirectory(inst.StartDir, "Msgcfg.idx");
  inst.MsgCfgTmpFile = InDirectory(inst.StartDir, "msgcfg.tmp");
  inst.MsgCfgLstFile = InDirectory(inst.StartDir, "Msgcfg.lst");
  inst.BrdShuflNumFile = InDirectory(inst.StartDir, "BRDSHUFL.NUM");

  // QuickCfgFile must be set by now, and everything below depends on this record; a failure to
  // read it leaves no Installation to return.
  inst.SystemConfig = ReadSystemConfig(inst.QuickCfgFile);
  inst.ExtendedLastRead = inst.SystemConfig.ExtendedLastRead() == 1;

  const std::string msg_base_path = inst.SystemConfig.MsgBasePath();
  // Without a path of its own the message base shares the QuickBBS directory.
  if (msg_base_path.empty()) {
    inst.MsgBaseDir = inst.QuickDir;
    inst.MsgToIdxFile = inst.QuickDir.Join("msgtoidx.bbs");
    inst.MsgInfoFile = inst.QuickDir.Join("msginfo.bbs");
    inst.MsgIdxFile = inst.QuickDir.Join("msgidx.bbs");
    inst.MsgHdrFile = inst.QuickDir.Join("msghdr.bbs");
    inst.LastReadWorkFile = inst.QuickDir.Join("lastread.TMP");
  } else {
    inst.MsgBaseDir = host::MapDosPath(msg_base_path, env, inst.StartDir);
    inst.MsgToIdxFile = inst.MsgBaseDir.Join("MSGTOIDX.BBS");
    inst.MsgInfoFile = inst.MsgBaseDir.Join("MSGINFO.BBS");
    inst.MsgIdxFile = inst.MsgBaseDir.Join("MSGIDX.BBS");
    inst.MsgHdrFile = inst.MsgBaseDir.Join("MSGHDR.BBS");
    inst.LastReadWorkFile = inst.MsgBaseDir.Join("Lastread.tmp");
  }
  // Joined after the branches because both set MsgBaseDir, which it needs.
  inst.LastReadFile = inst.MsgBaseDir.Join("lastread.bbs");
  inst.MenuPath = inst.SystemConfig.MenuPath();
  return inst;
}

}  // namespace brdshufl
