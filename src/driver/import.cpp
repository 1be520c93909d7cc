#include "driver/import.h"

#include <optional>
#include <string>
#include <vector>

#include "core/area_config.h"
#include "core/area_map.h"
#include "driver/board_numbers.h"
#include "core/preflight.h"
#include "echolist/areas_list.h"
#include "host/dos_errors.h"
#include "host/file_system.h"
#include "host/record_file.h"
#include "host/run_end.h"
#include "host/text_file.h"
#include "menus/menu_step.h"
#include "msgbase/message_base.h"
#include "msgbase/msg_header.h"
#include "usertables/user_tables.h"

namespace brdshufl {
namespace {

constexpr uint64_t kBlankRecordIndex = kBoardSlots - 1;
constexpr std::string_view kRunExportFirst = "Please Run BRDSHUFL /O Prior To Running BRDSHUFL /I";

class ImportRun {
 public:
  explicit ImportRun(const RunContext& run) : console_(run.console), inst_(run.installation) {}

  void Run();

 private:
  void OpenFiles();
  void CheckNumbersFile();
  void CheckConfigUnchanged();
  void ShowProgress();
  void ReadBlankRecord();
  void RunPreflight();
  void RebuildConfig();
  void AddListedArea(const std::string& name, int line_number);
  void FillDroppedBoards();
  void CommitConfig();
  void RunPipeline();
  void Finish();

  [[noreturn]] void RefuseMissingWorkFiles();
  [[noreturn]] void RefuseStale(const std::string& problem);
  [[noreturn]] void NotFound(const std::string& name);
  [[noreturn]] void CountMismatch();
  [[noreturn]] void WrongList(std::string_view quoted_name, const std::string& problem);
  void RemoveOldCopy();

  Console& console_;
  const Installation& inst_;
  std::optional<host::RecordFile> headers_;  // MSGHDR.BBS, open from the first check on
  std::optional<host::RecordFile> snapshot_file_;
  std::optional<host::TextReader> list_;
  std::optional<host::RecordFile> config_;   // the old MSGCFG.DAT
  std::optional<host::RecordFile> rebuilt_;  // the new MSGCFG.DAT, until it is committed
  AreaNameTable snapshot_;
  ExportNumbers numbers_;
  AreaTables tables_;
  AreaConfigRecord blank_record_;
  std::optional<AreasList> areas_list_;
  std::vector<int> listed_on_line_;  // per snapshot record: the list line that used it, or 0
};

void ImportRun::Run() {
  OpenFiles();
  CheckNumbersFile();
  CheckConfigUnchanged();
  CheckHeaderCount(console_, *headers_);
  ShowProgress();
  if (tables_.AreasSupport) areas_list_ = LoadAreasList(console_, inst_, *config_);
  tables_.AreasSupport = areas_list_.has_value();
  ReadBlankRecord();
  RunPreflight();
  RebuildConfig();
  FillDroppedBoards();
  CommitConfig();
  RunPipeline();
  Finish();
}

void ImportRun::OpenFiles() {
  console_.ShowBanner();
  tables_.BoardCount = 0;
  int error = 0;
  headers_ = host::RecordFile::TryOpen(inst_.MsgHdrFile, MsgHeaderRecord::kSize, error);
  if (!headers_) {
    console_.WriteBell();
    console_.WriteLine("Error Opening MSGHDR.BBS");
    console_.WriteLine("Please Correct Errors And Rerun");
    throw Halt{100};
  }
  snapshot_file_ = host::RecordFile::TryOpen(inst_.MsgCfgTmpFile, AreaConfigRecord::kSize, error);
  if (!snapshot_file_) RefuseMissingWorkFiles();
  list_ = host::TextReader::TryOpen(inst_.MsgCfgIdxFile, error);
  if (!list_) RefuseMissingWorkFiles();
  config_ = host::RecordFile::TryOpen(inst_.MsgCfgFile, AreaConfigRecord::kSize, error);
  if (!config_) {
    console_.WriteLine("Missing MSGCFG.DAT, Please Copy to this Directory And Rerun!");
    console_.WriteLine(kRunExportFirst);
    console_.Beep();
    throw Halt{0};
  }
}

void ImportRun::RefuseMissingWorkFiles() {
  console_.WriteLine("Missing Important File Created By Required First Run");
  console_.WriteLine(kRunExportFirst);
  console_.Beep();
  throw Halt{0};
}

void ImportRun::RefuseStale(const std::string& problem) {
  console_.WriteLine(problem);
  console_.WriteLine(kRunExportFirst);
  console_.Beep();
  throw Halt{0};
}

// BRDSHUFL.NUM must hold exactly what the export of MSGCFG.TMP wrote: the number of its named
// records and, in order, the boards of its unnamed ones.
void ImportRun::CheckNumbersFile() {
  const BoardNumbersReading reading = ReadBoardNumbersFile(inst_.BrdShuflNumFile);
  if (reading.status == BoardNumbersReading::Status::kMissing) RefuseMissingWorkFiles();
  if (reading.status == BoardNumbersReading::Status::kDamaged) {
    RefuseStale("BRDSHUFL.NUM Is Damaged: " + reading.problem);
  }
  numbers_ = reading.numbers;
  snapshot_ = AreaNameTable::Load(*snapshot_file_);
  ExportNumbers expected;
  for (size_t i = 0; i < snapshot_.size(); ++i) {
    if (snapshot_.record(i).IsEmpty()) {
      expected.DroppedBoards.push_back(static_cast<int16_t>(i + 1));
    } else {
      ++expected.ExportedCount;
    }
  }
  if (expected.ExportedCount != numbers_.ExportedCount ||
      expected.DroppedBoards != numbers_.DroppedBoards) {
    RefuseStale("BRDSHUFL.NUM Does Not Belong To MSGCFG.TMP, It Is Left From Another Run");
  }
  listed_on_line_.assign(snapshot_.size(), 0);
}

// Rebuilding from the snapshot would throw away changes made to MSGCFG.DAT since the export.
void ImportRun::CheckConfigUnchanged() {
  const AreaNameTable current = AreaNameTable::Load(*config_);
  bool same = current.size() == snapshot_.size();
  for (size_t i = 0; same && i < current.size(); ++i) {
    same = current.record(i).bytes == snapshot_.record(i).bytes;
  }
  if (!same) RefuseStale("MSGCFG.DAT Has Been Changed Since BRDSHUFL /O Was Run");
}

void ImportRun::ShowProgress() {
  tables_.AreasSupport = true;
  console_.ShowBanner();
  console_.WriteStep(" Re-Buliding : MSGCFG.DAT");
  console_.WriteStep(" Reading     : MSGCFG.IDX");
  console_.WriteStep(" Searching   : MSGCFG.TMP");
  console_.WriteStep(" Re-Indexing : AREAS.BBS");
  console_.WriteLine();
}

void ImportRun::ReadBlankRecord() {
  blank_record_ = ReadAreaRecord(*config_, kBlankRecordIndex);
  blank_record_.ClearName();
  config_->Close();
}

void ImportRun::RunPreflight() {
  Preflight preflight;
  preflight.RequireReplaceable(inst_.MsgCfgFile);
  // The work files in the start directory are erased along the way.
  preflight.RequireDirectoryWritable(host::HostPath{inst_.StartDir + "/", 0},
                                     "erase " + inst_.BrdShuflNumFile.text);
  if (tables_.AreasSupport) AddAreasListPreflight(preflight, inst_);
  AddMessageBasePreflight(preflight, inst_);
  AddMenusPreflight(preflight, console_, inst_);
  AddUserTablesPreflight(preflight, console_, inst_);
  preflight.Run();
}

void ImportRun::RebuildConfig() {
  rebuilt_ = host::RecordFile::CreateReplacement(inst_.MsgCfgFile, AreaConfigRecord::kSize);
  std::string line;
  int line_number = 0;
  while (list_->ReadLine(line)) {
    ++line_number;
    AddListedArea(line.substr(0, kAreaNameCapacity), line_number);
  }
  console_.WriteLine("Writing Out Blank Records Until 200 Records.");
  for (int slot = tables_.BoardCount; slot < kBoardSlots; ++slot) {
    rebuilt_->Append(blank_record_.bytes);
  }
  if (numbers_.ExportedCount != tables_.BoardCount) CountMismatch();
}

void ImportRun::AddListedArea(const std::string& name, int line_number) {
  if (tables_.BoardCount == kBoardSlots) {
    WrongList({}, "Line " + std::to_string(line_number) +
                      " Of MSGCFG.IDX Names One Area More Than The 200 That Fit");
  }
  const int16_t index = FindAreaInSnapshot(snapshot_, name);
  if (index < 0) NotFound(name);
  if (name.empty()) {
    WrongList({}, "Line " + std::to_string(line_number) + " Of MSGCFG.IDX Is Empty");
  }
  int& listed = listed_on_line_[static_cast<size_t>(index)];
  if (listed != 0) {
    WrongList(name, " Is Listed Twice In MSGCFG.IDX, On Lines " + std::to_string(listed) + " And " +
                        std::to_string(line_number));
  }
  listed = line_number;
  rebuilt_->Append(snapshot_.record(static_cast<size_t>(index)).bytes);
  AreaMapEntry& entry = tables_.AreaMap[static_cast<size_t>(tables_.BoardCount)];
  ++tables_.BoardCount;
  entry.OldBoard = static_cast<int16_t>(index + 1);
  entry.NewBoard = tables_.BoardCount;
}

void ImportRun::FillDroppedBoards() {
  tables_.DroppedBoards.fill(-1);
  std::copy(numbers_.DroppedBoards.begin(), numbers_.DroppedBoards.end(),
            tables_.DroppedBoards.begin());
}

// BRDSHUFL.NUM goes first: should MSGCFG.DAT then fail to take its new contents, it stays as it
// was, and no import can follow without a new export.
void ImportRun::CommitConfig() {
  host::RemoveFile(inst_.BrdShuflNumFile);
  rebuilt_->Commit();
  rebuilt_.reset();
}

void ImportRun::RunPipeline() {
  if (tables_.AreasSupport) RewriteAreasList(console_, inst_, *areas_list_);
  RenumberHeaders(console_, *headers_, tables_);
  RebuildMessageIndexes(console_, inst_, *headers_, tables_);
  headers_.reset();
  RenumberMenus(console_, inst_, tables_);
  RebuildCombined(console_, inst_, tables_);
  UpdateConfigBoards(inst_, tables_);
  UpdateLastRead(console_, inst_, tables_);
}

void ImportRun::Finish() {
  console_.WriteLine();
  console_.WriteLine("QuickBBS Message Base Is Ready For Use!");
  list_->Close();
  host::RemoveFile(inst_.MsgCfgIdxFile);
  snapshot_file_->Close();
  host::RemoveFile(inst_.MsgCfgTmpFile);
}

void ImportRun::RemoveOldCopy() {
  const int error = host::TryRemoveFile(inst_.MsgCfgOldFile);
  if (error != 0 && error != host::kFileNotFound) {
    throw RunError(error, "erase " + inst_.MsgCfgOldFile.text);
  }
}

// A name of the list is not in the snapshot. MSGCFG.DAT was never replaced, so the copy the
// export left in MSGCFG.OLD is no longer needed; the operator exports again.
void ImportRun::NotFound(const std::string& name) {
  console_.Beep();
  console_.WriteLine();
  console_.WriteAreaReport(name, " Not Found In MSGCFG.DAT");
  console_.SetColour(kNormalColour);
  console_.WriteLine("Probable Cause Is Area Name Change While Editing MSGCFG.IDX");
  console_.WriteLine("The Original MSGCFG.DAT Has Been Restored");
  console_.WriteLine();
  console_.WriteLine("Run BRDSHUFL /O and Re-Edit MSGCFG.IDX");
  rebuilt_.reset();
  RemoveOldCopy();
  list_->Close();
  host::RemoveFile(inst_.MsgCfgIdxFile);
  snapshot_file_->Close();
  host::RemoveFile(inst_.MsgCfgTmpFile);
  throw Halt{0};
}

void ImportRun::CountMismatch() {
  console_.WriteLine();
  console_.WriteLine("There Is An Area missing From MSGCFG.IDX");
  console_.WriteLine("Please Re Run BRDSHUFL /O And ReEdit MSGCFG.IDX");
  console_.Beep();
  rebuilt_.reset();
  RemoveOldCopy();
  list_->Close();
  host::RemoveFile(inst_.BrdShuflNumFile);
  throw Halt{0};
}

// A list that would use one area twice, or let an empty line stand for an empty slot: nothing
// is changed, and the work files stay so that the list can be corrected.
void ImportRun::WrongList(std::string_view quoted_name, const std::string& problem) {
  console_.Beep();
  console_.WriteLine();
  if (quoted_name.empty()) {
    console_.SetColour(kTitleColour);
    console_.WriteLine(problem);
  } else {
    console_.WriteAreaReport(quoted_name, problem);
  }
  console_.SetColour(kNormalColour);
  console_.WriteLine("Each Area Must Be Listed Exactly Once; MSGCFG.DAT Has Not Been Changed");
  console_.WriteLine();
  console_.WriteLine("Correct MSGCFG.IDX And Rerun BRDSHUFL /I");
  rebuilt_.reset();
  throw Halt{0};
}

}  // namespace

void RunImport(const RunContext& run) { ImportRun(run).Run(); }

}  // namespace brdshufl
