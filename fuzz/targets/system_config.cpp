// QUICKCFG.DAT as the start of every run reads it, and the installation paths formed from its
// fields: a file shorter than one record fails as a read past its end; otherwise the record is
// taken byte for byte, the message base lies where MsgBasePath says (the QuickBBS directory
// when it is empty, a mapped drive, a directory relative to the start directory, or a drive
// that names nothing), and every other file stays where it belongs.
#include <map>
#include <string>

#include "core/installation.h"
#include "host/dos_errors.h"
#include "host/path.h"
#include "support/check.h"
#include "support/scratch.h"
#include "targets/targets.h"

namespace brdshufl::fuzz {
namespace {

struct Bench {
  Bench() : dir(ScratchDir("system_config")) {
    quick_dir = ScratchDir("system_config/QBBS");
    work_dir = ScratchDir("system_config/WORK");
    drive_c = ScratchDir("system_config/DRIVE_C");
    ScratchDir("system_config/DRIVE_C/MSG");
    vars = {{"QUICK", quick_dir}, {"DOSDRIVE_C", drive_c}};
  }

  host::EnvLookup Env() const {
    return [this](std::string_view name) {
      const auto it = vars.find(std::string(name));
      return it == vars.end() ? std::string() : it->second;
    };
  }

  std::string dir;
  std::string quick_dir;
  std::string work_dir;
  std::string drive_c;
  std::map<std::string, std::string> vars;
};

bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Where the message base lies for `msg_base_path`, as far as it can be told without forming
// the path the same way.
void CheckMessageBaseDir(const Bench& bench, const Installation& inst,
                         const std::string& msg_base_path) {
  const host::HostPath& dir = inst.MsgBaseDir;
  if (msg_base_path.empty()) {
    FUZZ_CHECK(dir == inst.QuickDir);
    return;
  }
  if (HasDriveLetter(msg_base_path) && (msg_base_path[0] & ~0x20) != 'C') {
    FUZZ_CHECK(dir.UnmappedDrive == (msg_base_path[0] & ~0x20));
    FUZZ_CHECK(host::ResolvePath(inst.MsgHdrFile, "open").Error == host::kPathNotFound);
    return;
  }
  FUZZ_CHECK(dir.UnmappedDrive == 0);
  FUZZ_CHECK(dir.Text.starts_with("/"));
  FUZZ_CHECK(dir.Text.find('\\') == std::string::npos);
  if (HasDriveLetter(msg_base_path)) {
    FUZZ_CHECK(dir.Text.starts_with(bench.drive_c));
  } else if (!host::IsSeparator(msg_base_path.front())) {
    FUZZ_CHECK(dir.Text.starts_with(bench.work_dir + "/"));
  }
  try {
    const host::ResolvedPath resolved = host::ResolvePath(inst.MsgHdrFile, "open");
    FUZZ_CHECK(resolved.Error == 0 || resolved.Error == host::kPathNotFound);
  } catch (const host::AmbiguousPathError& error) {
    FUZZ_CHECK(error.code() == host::kAccessDenied);
  }
}

void CheckPaths(const Bench& bench, const Installation& inst, const SystemConfigRecord& record) {
  const host::HostPath quick{bench.quick_dir + "/", 0};
  FUZZ_CHECK(inst.QuickDir == quick);
  FUZZ_CHECK(inst.StartDir == bench.work_dir);
  FUZZ_CHECK(inst.QuickCfgFile == quick.Join("QUICKCFG.DAT"));
  FUZZ_CHECK(inst.MsgCfgFile == quick.Join("MSGCFG.DAT"));
  FUZZ_CHECK(inst.AreasFile == quick.Join("AREAS.BBS"));
  FUZZ_CHECK(inst.CombinedFile == quick.Join("COMBINED.BBS"));
  FUZZ_CHECK(inst.MsgCfgIdxFile.Text == bench.work_dir + "/MSGCFG.IDX");
  FUZZ_CHECK(inst.BrdShuflNumFile.Text == bench.work_dir + "/BRDSHUFL.NUM");
  FUZZ_CHECK(inst.MenuPath == record.MenuPath());
  FUZZ_CHECK(inst.MenuPath.size() <= SystemConfigRecord::kPathCapacity);
  FUZZ_CHECK(inst.ExtendedLastRead ==
             (record.Bytes[SystemConfigRecord::kExtendedLastReadOffset] == 1));

  const std::string msg_base_path = record.MsgBasePath();
  FUZZ_CHECK(msg_base_path.size() <= SystemConfigRecord::kPathCapacity);
  CheckMessageBaseDir(bench, inst, msg_base_path);
  const host::HostPath& dir = inst.MsgBaseDir;
  FUZZ_CHECK(inst.MsgHdrFile == dir.Join("MSGHDR.BBS"));
  FUZZ_CHECK(inst.MsgIdxFile == dir.Join("MSGIDX.BBS"));
  FUZZ_CHECK(inst.MsgToIdxFile == dir.Join("MSGTOIDX.BBS"));
  FUZZ_CHECK(inst.MsgInfoFile == dir.Join("MSGINFO.BBS"));
  FUZZ_CHECK(inst.LastReadFile == dir.Join("LASTREAD.BBS"));
  FUZZ_CHECK(inst.LastReadWorkFile == dir.Join("LASTREAD.TMP"));
}

}  // namespace

void FuzzSystemConfig(Input input) {
  static const Bench bench;
  WriteBytes(bench.quick_dir + "/QUICKCFG.DAT", AsText(input));
  CurrentDirectoryScope in_work(bench.work_dir);

  Installation inst;
  try {
    inst = LoadInstallation(bench.Env(), host::RecordAccess::kReadOnly);
  } catch (const RunError& error) {
    FUZZ_CHECK(input.size() < SystemConfigRecord::kSize);
    FUZZ_CHECK(error.code() == host::kReadPastEnd);
    return;
  }
  FUZZ_CHECK(input.size() >= SystemConfigRecord::kSize);
  FUZZ_CHECK(
      std::equal(inst.SystemConfig.Bytes.begin(), inst.SystemConfig.Bytes.end(), input.begin()));
  CheckPaths(bench, inst, inst.SystemConfig);
}

}  // namespace brdshufl::fuzz
