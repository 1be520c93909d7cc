// One damaged file of a small sample installation through a whole compression (/C): the bytes
// of the input are written into one of its files (byte 0 picks the file, bytes 1 and 2 give the
// offset, byte 3 whether they overwrite, are inserted, or replace the rest of the file). The
// run ends with exit code 0, its "Runtime error" report, or the stop at a message base it
// cannot open; it leaves no temporary file; MSGCFG.DAT is either as it was or compressed (its
// areas in their order, then blank records); and a completed run has compressed it and kept
// the size of every file renumbered in place (but the partial last record of a user table).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/area_config.h"
#include "support/check.h"
#include "support/sample_bench.h"
#include "support/scratch.h"
#include "targets/targets.h"

namespace brdshufl::fuzz {
namespace {

constexpr std::string_view kConfigFile = "QBBS/MSGCFG.DAT";
// What a run may add to the installation: the export's copy, its work files, the reports.
constexpr std::string_view kAddedFiles[] = {
    "QBBS/MSGCFG.OLD",  "WORK/MSGCFG.TMP", "WORK/MSGCFG.IDX",  "WORK/BRDSHUFL.NUM",
    "WORK/BADMENU.TXT", "WORK/MENU.ERR",   "WORK/BRDSHUFL.MAP"};

const SampleBench& TheBench() {
  static const SampleBench* const bench = new SampleBench("compress", {});
  return *bench;
}

// MSGCFG.DAT compressed: its areas in their order, then blank records up to 200.
std::string Compressed(const std::string& config) {
  const std::vector<AreaConfigRecord> records = AreaRecords(config);
  std::string bytes;
  size_t kept = 0;
  for (const AreaConfigRecord& record : records) {
    if (record.IsEmpty()) continue;
    bytes.append(record.Bytes.begin(), record.Bytes.end());
    ++kept;
  }
  if (records.size() < kBoardSlots) return {};
  AreaConfigRecord blank = records[kBoardSlots - 1];
  blank.ClearName();
  for (; kept < kBoardSlots; ++kept) bytes.append(blank.Bytes.begin(), blank.Bytes.end());
  return bytes;
}

bool MayBeAdded(const std::string& name) {
  return std::find(std::begin(kAddedFiles), std::end(kAddedFiles), Upper(name)) !=
             std::end(kAddedFiles) ||
         Upper(name).starts_with("QBBS/BRDSHUFL.UND/");
}

// A run that does not end with exit code 0 shows its "Runtime error" line, or stops at a
// message base it cannot open.
bool ReportedEnd(int code, const std::string& transcript) {
  if (code == 100 && transcript.find("Error Opening MSGHDR.BBS") != std::string::npos) {
    return true;
  }
  return ShowsRuntimeError(code, transcript);
}

}  // namespace

void FuzzCompress(Input input) {
  const SampleBench& bench = TheBench();
  const FileTree before = Damaged(bench.files(), input);
  RestoreTree(bench.dir(), before);

  std::string transcript;
  const int code = bench.Run("/C", transcript);
  if (code != 0) FUZZ_CHECK(ReportedEnd(code, transcript));
  const FileTree after = ReadTree(bench.dir());
  for (const auto& [name, bytes] : after) {
    FUZZ_CHECK(FindFile(before, name) != nullptr || MayBeAdded(name));
  }
  const std::string* config_before = FindFile(before, kConfigFile);
  const std::string* config_after = FindFile(after, kConfigFile);
  FUZZ_CHECK(config_before != nullptr && config_after != nullptr);
  const bool completed = code == 0 && transcript.ends_with(kImportCompleted);
  if (!completed) {
    FUZZ_CHECK(*config_after == *config_before || *config_after == Compressed(*config_before));
    return;
  }
  FUZZ_CHECK(*config_after == Compressed(*config_before));
  for (const auto& [name, bytes] : before) {
    const std::string* now = FindFile(after, name);
    if (name.starts_with("QBBS/")) FUZZ_CHECK(now != nullptr);
    const std::optional<size_t> size = SizeAfterImport(name, bytes.size());
    if (now != nullptr && size) FUZZ_CHECK(now->size() == *size);
  }
}

}  // namespace brdshufl::fuzz
