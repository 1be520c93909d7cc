#include "driver/export.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/area_config.h"
#include "core/exit_codes.h"
#include "driver/board_numbers.h"
#include "driver/refusal.h"
#include "host/dos_errors.h"
#include "host/file_handle.h"
#include "host/file_system.h"
#include "host/path.h"
#include "host/record_file.h"
#include "host/run_end.h"
#include "host/text_file.h"
#include "util/dos_text.h"

namespace brdshufl {
namespace {

constexpr int kStatusRow = 10;
constexpr int kStatusNameColumn = 14;
constexpr std::string_view kStatusLabel = "Writing Out:                                     ";
constexpr std::string_view kCorrectAndRerun = "Please Correct Errors And Rerun";

// Each replaced whole when the export completes: written beside the old file, then renamed
// over it, so that a stop leaves the earlier file or the new one, never one cut short.
struct WorkFiles {
  host::RecordFile Snapshot;  // MSGCFG.TMP
  host::RecordFile OldCopy;   // MSGCFG.OLD, for /O only
  host::TextWriter List;      // MSGCFG.IDX
};

// Removes a BRDSHUFL.NUM left from an earlier export, so that no import can follow a refusal.
void RemoveStaleNumbersFile(const Installation& inst) {
  const int error = host::TryRemoveFile(inst.BrdShuflNumFile);
  // A missing file is already the wanted state, so it passes. Another error stops the run, because
  // the old file may still be there.
  if (error != 0 && error != host::kFileNotFound) {
    throw RunError(error, host::FileLocation("erase", inst.BrdShuflNumFile));
  }
}

[[noreturn]] void RefuseConfig(const RunContext& run, std::string_view quoted_name,
                               std::string_view problem, std::string_view explanation) {
  Console& console = run.Console;
  RemoveStaleNumbersFile(run.Installation);
  console.Beep();
  console.WriteLine();
  if (quoted_name.empty()) {
    console.SetColour(kTitleColour);
    console.WriteLine(problem);
  } else {
    console.WriteAreaReport(quoted_name, problem);
  }
  console.SetColour(kNormalColour);
  console.WriteLine(explanation);
  console.WriteLine(kCorrectAndRerun);
  throw Halt{kExitNormal};
}

// Refuses a configuration the import could not rebuild faithfully.
void CheckConfig(const RunContext& run, const AreaNameTable& records) {
  if (records.size() > kBoardSlots) {
    RefuseConfig(run, {},
                 "MSGCFG.DAT Holds " + std::to_string(records.size()) +
                     " Records, More Than The 200 Areas BRDSHUFL Can Rearrange",
                 "This Is Not A MSGCFG.DAT Of 200 Areas");
  }
  std::map<std::string, size_t> first_board;
  for (size_t i = 0; i < records.size(); ++i) {
    const AreaConfigRecord& record = records.record(i);
    // Empty slots have no name to compare, so a configuration may hold many of them.
    if (record.IsEmpty()) continue;
    const std::string name = record.Name();
    // The import reads the list line by line, so a line feed would split one area into two names.
    if (record.NameBreaksListLine()) {
      RefuseConfig(
          run, {},
          "Board " + std::to_string(i + 1) + " Has A Name With A Line Feed Or Ctrl-Z In It",
          "Such A Name Cannot Be Written As A Line Of MSGCFG.IDX");
    }
    // Boards count from 1, and emplace keeps the first entry on a clash. For Twin, Other, Twin the
    // third insertion fails with previous->second at 1, and the report names boards 1 and 3.
    const auto [previous, inserted] = first_board.emplace(record.StoredName(), i + 1);
    if (!inserted) {
      RefuseConfig(run, name,
                   " Is The Name Of Boards " + std::to_string(previous->second) + " And " +
                       std::to_string(i + 1),
                   "Each Area Needs A Name Of Its Own Before It Can Be Moved");
    }
  }
}

// Names of the export's files that several entries match stop the run before any is written.
void ResolveExportFiles(const Installation& inst) {
  for (const host::HostPath* file : {&inst.MsgCfgTmpFile, &inst.MsgCfgOldFile, &inst.MsgCfgIdxFile,
                                     &inst.BrdShuflNumFile, &inst.MsgCfgBakFile}) {
    host::ResolvePath(*file, "create");
  }
}

[[noreturn]] void RefuseCreation(Console& console, const host::HostPath& file, int error) {
  Refuse(
      console, BeepAt::kBefore,
      {"DOS Error In Creating File!",
       host::RealPathOf(file) + " Cannot Be Created: " + std::string(host::DosErrorReason(error)),
       kCorrectAndRerun});
}

WorkFiles CreateWorkFiles(const RunContext& run) {
  const Installation& inst = run.Installation;
  int error = 0;
  auto snapshot =
      host::RecordFile::TryCreateReplacement(inst.MsgCfgTmpFile, AreaConfigRecord::kSize, error);
  if (!snapshot) RefuseCreation(run.Console, inst.MsgCfgTmpFile, error);
  auto old_copy =
      host::RecordFile::TryCreateReplacement(inst.MsgCfgOldFile, AreaConfigRecord::kSize, error);
  if (!old_copy) RefuseCreation(run.Console, inst.MsgCfgOldFile, error);
  auto list = host::TextWriter::TryCreateReplacement(inst.MsgCfgIdxFile, error);
  if (!list) RefuseCreation(run.Console, inst.MsgCfgIdxFile, error);
  return {std::move(*snapshot), std::move(*old_copy), std::move(*list)};
}

// The whole of the file `path`, or nullopt when it does not exist. Throws RunError when it
// exists but cannot be read.
std::optional<std::string> ReadIfThere(const host::HostPath& path) {
  host::FileHandle file;
  const int error = host::FileHandle::Open(path, host::FileHandle::Access::kReadOnly, file);
  if (error == host::kFileNotFound) return std::nullopt;
  if (error != 0) throw RunError(error, host::FileLocation("open", path));
  std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
  file.ReadAt(0, bytes);
  file.Close();
  return std::string(bytes.begin(), bytes.end());
}

// The list an export of `records` writes: the names of the areas in use, in board order.
std::vector<std::string> ListOf(const AreaNameTable& records) {
  std::vector<std::string> names;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records.record(i).IsEmpty()) names.push_back(records.record(i).Name());
  }
  return names;
}

// Whether the text `bytes` holds exactly the lines `names`, whatever its line ends and with or
// without a Ctrl-Z at its end.
bool HoldsLines(std::string_view bytes, const std::vector<std::string>& names) {
  if (bytes.ends_with(util::kEndOfText)) bytes.remove_suffix(1);
  std::vector<std::string_view> lines;
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t end = std::min(bytes.find('\n', pos), bytes.size());
    std::string_view line = bytes.substr(pos, end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    pos = end + 1;
  }
  return std::equal(lines.begin(), lines.end(), names.begin(), names.end());
}

// Whether MSGCFG.IDX, `list`, holds what the operator wrote rather than what the last export
// did: it differs from the list that export's MSGCFG.TMP gives, or there is no MSGCFG.TMP to
// tell.
bool IsEditedList(const Installation& inst, std::string_view list) {
  int error = 0;
  auto snapshot = host::RecordFile::TryOpen(inst.MsgCfgTmpFile, AreaConfigRecord::kSize, error,
                                            host::RecordAccess::kReadOnly);
  if (!snapshot) return true;
  const AreaNameTable records = AreaNameTable::Load(*snapshot);
  snapshot->Close();
  return !HoldsLines(list, ListOf(records));
}

// An edited MSGCFG.IDX that the export is about to replace is kept as MSGCFG.BAK, written whole
// beside an earlier one and renamed over it. Returns whether it was.
bool KeepEditedList(const Installation& inst) {
  const std::optional<std::string> list = ReadIfThere(inst.MsgCfgIdxFile);
  if (!list || !IsEditedList(inst, *list)) return false;
  auto kept = host::TextWriter::CreateReplacement(inst.MsgCfgBakFile);
  kept.Write(*list);
  kept.Commit();
  return true;
}

void ShowStatus(Console& console, const AreaConfigRecord& record) {
  console.MoveTo(1, kStatusRow);
  console.SetColour(kTitleColour);
  console.Write(kStatusLabel);
  console.MoveTo(kStatusNameColumn, kStatusRow);
  // The label is already on the row, so the empty slot's branch goes back to column 1 and replaces
  // it. Both branches end with the cursor at column 14.
  if (record.IsEmpty()) {
    console.MoveTo(1, kStatusRow);
    console.ClearToEndOfLine();
    console.Write("Deleting Empty Area!");
  } else {
    console.Write(record.Name());
    // A longer name shown before leaves no tail behind this one.
    console.ClearToEndOfLine();
  }
  console.MoveTo(kStatusNameColumn, kStatusRow);
}

void ShowEditingHint(Console& console) {
  console.SetColour(kTitleColour);
  console.WriteLine("Edit MSGCFG.IDX With Your Favorite Text Editor");
  console.WriteLine("And Then Re-Run with the /I switch to re create MSGCFG.DAT");
  console.SetColour(kWarningColour);
  console.Write("*WARNING*");
  console.SetColour(kTitleColour);
  console.Write("  Please DO NOT Change OR Delete The Area Names  ");
  console.SetColour(kWarningColour);
  console.WriteLine("*WARNING*");
  console.SetColour(kTitleColour);
  console.WriteLine("BRDSHUFL /P Shows What The Import Will Change, Before BRDSHUFL /I Does It");
}

}  // namespace

void RunExport(const RunContext& run) {
  Console& console = run.Console;
  const Installation& inst = run.Installation;
  console.ShowBanner();

  int error = 0;
  auto config = host::RecordFile::TryOpen(inst.MsgCfgFile, AreaConfigRecord::kSize, error);
  if (!config) {
    Refuse(console, BeepAt::kBefore, {"Error Opening MSGCFG.DAT ", kCorrectAndRerun},
           kExitFirstFileMissing);
  }
  const AreaNameTable records = AreaNameTable::Load(*config);
  ResolveExportFiles(inst);
  CheckConfig(run, records);

  // The new files all take their places together at the end, the kept list first.
  host::ReplacementGroup replacements;
  const bool kept = KeepEditedList(inst);
  WorkFiles work = CreateWorkFiles(run);
  console.WriteStep(" Reading :  MSGCFG.DAT");
  console.WriteStep(" Creating:  MSGCFG.TMP");
  console.WriteStep(" Creating:  MSGCFG.IDX");

  for (size_t i = 0; i < records.size(); ++i) {
    const AreaConfigRecord& record = records.record(i);
    ShowStatus(console, record);
    if (!record.IsEmpty()) work.List.WriteLine(record.Name());
    work.Snapshot.Append(record.Bytes);
    work.OldCopy.Append(record.Bytes);
  }
  WriteBoardNumbersFile(inst.BrdShuflNumFile, NumbersOf(records));

  console.MoveTo(1, kStatusRow);
  console.ClearToEndOfLine();
  console.SetColour(kTitleColour);
  console.WriteLine();
  // The files are complete on disk before the operator is told to edit them. /C's import
  // writes MSGCFG.OLD itself once its checks have passed; the copy made here only proved that
  // it can be written, and goes.
  work.Snapshot.Commit();
  work.List.Commit();
  if (!run.Modes.CompressRequested) work.OldCopy.Commit();
  config->Close();
  replacements.Commit();
  if (kept) run.ClosingLines.emplace_back("Your Edited MSGCFG.IDX Is Kept As MSGCFG.BAK");
  if (!run.Modes.CompressRequested) ShowEditingHint(console);
}

}  // namespace brdshufl
