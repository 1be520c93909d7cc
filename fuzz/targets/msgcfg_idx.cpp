// MSGCFG.IDX as the operator left it, imported (/I) into a small sample installation that was
// just exported. Whatever the list holds, the run ends with exit code 0, and either
// - it stops with its report, and no file has changed, been removed or been added; or
// - it completes: MSGCFG.DAT holds 200 records, first each area of the snapshot exactly once,
//   whole, in the order of the list, then blank records; the work files are gone, no file of
//   the installation is lost or left behind, and no record file changes its size.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/area_config.h"
#include "support/check.h"
#include "support/sample_bench.h"
#include "support/scratch.h"
#include "targets/targets.h"
#include "util/dos_text.h"

namespace brdshufl::fuzz {
namespace {

constexpr std::string_view kListFile = "WORK/MSGCFG.IDX";
constexpr std::string_view kSnapshotFile = "WORK/MSGCFG.TMP";
constexpr std::string_view kConfigFile = "QBBS/MSGCFG.DAT";

// The sample installation just exported; MSGCFG.IDX as the export wrote it.
const SampleBench& TheBench() {
  static const SampleBench* const bench = new SampleBench("msgcfg_idx", {"/O"});
  return *bench;
}

bool InQuickDir(const std::string& name) { return Upper(name).starts_with("QBBS/"); }

// The menu reports and the map of the board numbers, which a completed import leaves.
bool IsImportReport(const std::string& name) {
  return Upper(name) == "WORK/BADMENU.TXT" || Upper(name) == "WORK/MENU.ERR" ||
         Upper(name) == "WORK/BRDSHUFL.MAP";
}

// The undo material a completed import leaves.
bool IsUndoMaterial(const std::string& name) {
  return Upper(name).starts_with("QBBS/BRDSHUFL.UND/");
}

// A stop: every file is as it was, the installation's and the work files of the export alike,
// so that the list can be corrected and imported; nothing is added.
void CheckUnchanged(const FileTree& before, const FileTree& after) {
  for (const auto& [name, bytes] : before) {
    const std::string* now = FindFile(after, name);
    FUZZ_CHECK(now != nullptr && *now == bytes);
  }
  for (const auto& [name, bytes] : after) FUZZ_CHECK(FindFile(before, name) != nullptr);
}

// The areas of the snapshot, each once and whole, in the order of the list; then blanks.
void CheckRebuilt(const FileTree& before, const FileTree& after, std::string_view list) {
  const std::string* snapshot_bytes = FindFile(before, kSnapshotFile);
  const std::string* rebuilt_bytes = FindFile(after, kConfigFile);
  FUZZ_CHECK(snapshot_bytes != nullptr && rebuilt_bytes != nullptr);
  const std::vector<AreaConfigRecord> snapshot = AreaRecords(*snapshot_bytes);
  const std::vector<AreaConfigRecord> rebuilt = AreaRecords(*rebuilt_bytes);
  FUZZ_CHECK(rebuilt_bytes->size() == kBoardSlots * AreaConfigRecord::kSize);

  std::vector<std::string> names;
  const std::string_view body = util::DosTextBody(list);
  size_t pos = 0;
  std::string_view line;
  while (util::NextDosLine(body, pos, line)) names.emplace_back(line.substr(0, kAreaNameCapacity));
  const size_t areas = static_cast<size_t>(
      std::count_if(snapshot.begin(), snapshot.end(), [](const auto& r) { return !r.IsEmpty(); }));
  FUZZ_CHECK(names.size() == areas);
  for (size_t i = 0; i < names.size(); ++i) {
    FUZZ_CHECK(rebuilt[i].NameEquals(names[i]));
    const auto from = std::find_if(snapshot.begin(), snapshot.end(),
                                   [&](const auto& r) { return r.NameEquals(names[i]); });
    FUZZ_CHECK(from != snapshot.end() && from->Bytes == rebuilt[i].Bytes);
  }
  for (const AreaConfigRecord& area : snapshot) {
    if (area.IsEmpty()) continue;
    FUZZ_CHECK(std::count_if(rebuilt.begin(), rebuilt.begin() + static_cast<std::ptrdiff_t>(areas),
                             [&](const auto& r) { return r.Bytes == area.Bytes; }) == 1);
  }
  AreaConfigRecord blank = snapshot.at(kBoardSlots - 1);
  blank.ClearName();
  for (size_t i = areas; i < rebuilt.size(); ++i) FUZZ_CHECK(rebuilt[i].Bytes == blank.Bytes);
}

// A completed import: the work files are gone, every installation file is still there, at its
// size where it is renumbered record for record, and nothing is added but the menu reports, the
// board map and the undo material.
void CheckCompleted(const FileTree& before, const FileTree& after, std::string_view list) {
  CheckRebuilt(before, after, list);
  for (const std::string_view work_file :
       {kListFile, kSnapshotFile, std::string_view("WORK/BRDSHUFL.NUM")}) {
    FUZZ_CHECK(FindFile(after, work_file) == nullptr);
  }
  for (const auto& [name, bytes] : before) {
    if (!InQuickDir(name)) continue;
    const std::string* now = FindFile(after, name);
    FUZZ_CHECK(now != nullptr);
    const std::optional<size_t> size = SizeAfterImport(name, bytes.size());
    if (size) FUZZ_CHECK(now->size() == *size);
  }
  for (const auto& [name, bytes] : after) {
    FUZZ_CHECK(FindFile(before, name) != nullptr || IsImportReport(name) || IsUndoMaterial(name));
  }
}

}  // namespace

void FuzzMsgCfgIdx(Input input) {
  const SampleBench& bench = TheBench();
  const std::string_view list = AsText(input);
  FileTree before = bench.files();
  for (auto& [name, bytes] : before) {
    if (Upper(name) == Upper(kListFile)) bytes = list;
  }
  RestoreTree(bench.dir(), before);

  std::string transcript;
  FUZZ_CHECK(bench.Run("/I", transcript) == 0);
  const FileTree after = ReadTree(bench.dir());
  if (!transcript.ends_with(kImportCompleted)) {
    CheckUnchanged(before, after);
  } else {
    CheckCompleted(before, after, list);
  }
}

}  // namespace brdshufl::fuzz
