#include "driver/export.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/area_config.h"
#include "core/exit_codes.h"
#include "driver/board_numbers.h"
#include "host/dos_errors.h"
#include "host/file_system.h"
#include "host/path.h"
#include "host/record_file.h"
#include "host/run_end.h"
#include "host/text_file.h"

namespace brdshufl {
namespace {

constexpr int kStatusRow = 10;
constexpr int kStatusNameColumn = 14;
constexpr std::string_view kStatusLabel = "Writing Out:                                     ";

struct WorkFiles {
  host::RecordFile snapshot;  // MSGCFG.TMP
  host::RecordFile old_copy;  // MSGCFG.OLD, replaced whole when the export completes
  host::TextWriter list;      // MSGCFG.IDX
};

// Removes a BRDSHUFL.NUM left from an earlier export, so that no import can follow a refusal.
void RemoveStaleNumbersFile(const Installation& inst) {
  const int error = host::TryRemoveFile(inst.BrdShuflNumFile);
  if (error != 0 && error != host::kFileNotFound) {
    throw RunError(error, host::FileLocation("erase", inst.BrdShuflNumFile));
  }
}

[[noreturn]] void RefuseConfig(const RunContext& run, std::string_view quoted_name,
                               std::string_view problem, std::string_view explanation) {
  Console& console = run.console;
  RemoveStaleNumbersFile(run.installation);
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
  console.WriteLine("Please Correct Errors And Rerun");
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
    if (record.IsEmpty()) continue;
    const std::string name = record.Name();
    if (record.NameBreaksListLine()) {
      RefuseConfig(
          run, {},
          "Board " + std::to_string(i + 1) + " Has A Name With A Line Feed Or Ctrl-Z In It",
          "Such A Name Cannot Be Written As A Line Of MSGCFG.IDX");
    }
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
  for (const host::HostPath* file :
       {&inst.MsgCfgTmpFile, &inst.MsgCfgOldFile, &inst.MsgCfgIdxFile, &inst.BrdShuflNumFile}) {
    host::ResolvePath(*file, "create");
  }
}

[[noreturn]] void RefuseCreation(Console& console, const host::HostPath& file, int error) {
  console.Beep();
  console.WriteLine("DOS Error In Creating File!");
  console.WriteLine(host::RealPathOf(file) +
                    " Cannot Be Created: " + std::string(host::DosErrorReason(error)));
  console.WriteLine("Please Correct Errors And Rerun");
  throw Halt{kExitNormal};
}

WorkFiles CreateWorkFiles(const RunContext& run) {
  const Installation& inst = run.installation;
  int error = 0;
  auto snapshot = host::RecordFile::TryCreate(inst.MsgCfgTmpFile, AreaConfigRecord::kSize, error);
  if (!snapshot) RefuseCreation(run.console, inst.MsgCfgTmpFile, error);
  auto old_copy =
      host::RecordFile::TryCreateReplacement(inst.MsgCfgOldFile, AreaConfigRecord::kSize, error);
  if (!old_copy) RefuseCreation(run.console, inst.MsgCfgOldFile, error);
  auto list = host::TextWriter::TryCreate(inst.MsgCfgIdxFile, error);
  if (!list) RefuseCreation(run.console, inst.MsgCfgIdxFile, error);
  return {std::move(*snapshot), std::move(*old_copy), std::move(*list)};
}

void ShowStatus(Console& console, const AreaConfigRecord& record) {
  console.MoveTo(1, kStatusRow);
  console.SetColour(kTitleColour);
  console.Write(kStatusLabel);
  console.MoveTo(kStatusNameColumn, kStatusRow);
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
  Console& console = run.console;
  const Installation& inst = run.installation;
  console.ShowBanner();

  int error = 0;
  auto config = host::RecordFile::TryOpen(inst.MsgCfgFile, AreaConfigRecord::kSize, error);
  if (!config) {
    console.WriteBell();
    console.WriteLine("Error Opening MSGCFG.DAT ");
    console.WriteLine("Please Correct Errors And Rerun");
    throw Halt{kExitFirstFileMissing};
  }
  const AreaNameTable records = AreaNameTable::Load(*config);
  ResolveExportFiles(inst);
  CheckConfig(run, records);

  WorkFiles work = CreateWorkFiles(run);
  console.WriteStep(" Reading :  MSGCFG.DAT");
  console.WriteStep(" Creating:  MSGCFG.TMP");
  console.WriteStep(" Creating:  MSGCFG.IDX");

  for (size_t i = 0; i < records.size(); ++i) {
    const AreaConfigRecord& record = records.record(i);
    ShowStatus(console, record);
    if (!record.IsEmpty()) work.list.WriteLine(record.Name());
    work.snapshot.Append(record.Bytes);
    work.old_copy.Append(record.Bytes);
  }
  WriteBoardNumbersFile(inst.BrdShuflNumFile, NumbersOf(records));

  console.MoveTo(1, kStatusRow);
  console.ClearToEndOfLine();
  console.SetColour(kTitleColour);
  console.WriteLine();
  // The files are complete on disk before the operator is told to edit them.
  work.old_copy.Commit();
  work.list.Close();
  config->Close();
  work.snapshot.Close();
  if (!run.modes.CompressRequested) ShowEditingHint(console);
}

}  // namespace brdshufl
