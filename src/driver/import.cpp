#include "driver/import.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/area_config.h"
#include "core/area_map.h"
#include "core/exit_codes.h"
#include "driver/board_map.h"
#include "driver/board_numbers.h"
#include "driver/import_steps.h"
#include "driver/list_problems.h"
#include "driver/preview.h"
#include "driver/refusal.h"
#include "driver/undo_material.h"
#include "echolist/areas_list.h"
#include "host/disk.h"
#include "host/dos_errors.h"
#include "host/file_handle.h"
#include "host/file_seam.h"
#include "host/file_system.h"
#include "host/path.h"
#include "host/record_file.h"
#include "host/run_end.h"
#include "host/text_file.h"
#include "msgbase/message_base.h"
#include "util/cp437.h"

namespace brdshufl {
namespace {

// The record in slot 200 of the old MSGCFG.DAT, its name emptied, fills the slots after the
// listed areas.
constexpr uint64_t kBlankRecordIndex = kBoardSlots - 1;
constexpr std::string_view kRunExportFirst = "Please Run BRDSHUFL /O Prior To Running BRDSHUFL /I";
constexpr std::string_view kUnchangedKeepsUndoLine =
    "The Import Changed Nothing; The Previous Import Can Still Be Undone With BRDSHUFL /U";
constexpr std::string_view kMapLine =
    "BRDSHUFL.MAP Gives The New Number Of Every Board, For The BBS's Other Programs";
constexpr std::string_view kTakeBackLine = "Run BRDSHUFL /U To Take This Import Back";

class ImportRun {
 public:
  ImportRun(const RunContext& run, bool preview)
      : modes_(run.Modes),
        closing_lines_(run.ClosingLines),
        installation_changed_(run.InstallationChanged),
        state_{run.Console, run.Installation, run.Env, run.Access, preview, {}, {}, {}, {}, {},
               {}} {}

  void Run();

 private:
  void OpenFiles();
  void CheckNumbersFile();
  void CheckConfigUnchanged();
  void ShowProgress();
  void LoadAreas();
  void ReadBlankRecord();
  void RunPreflight();
  void RebuildConfig();
  void AddListedArea(const std::string& line, int line_number);
  void FindLeftOutAreas();
  void FillDroppedBoards();
  void PlanSteps();
  void ShowPreview();
  void WriteOldConfig();
  void DropEarlierMaterial();
  void RunPipeline();
  void ReleaseOpenFiles() noexcept;
  void RunSteps();
  void WriteBoardMap();
  void ShowBoardSettingWarnings();
  void Finish();
  void AddClosingLines();

  [[noreturn]] void RefuseMissingWorkFiles(const host::HostPath& failed);
  [[noreturn]] void RefuseStale(const std::string& problem);
  void AddNotFound(const std::string& name, const std::string& line, int line_number);
  [[noreturn]] void RefuseList();

  const ModeFlags& modes_;
  std::vector<std::string>& closing_lines_;
  bool& installation_changed_;
  ImportState state_;  // its console, installation and preview (/P: nothing is changed)
  std::vector<std::optional<StepPlan>> plans_;  // by step, for the steps that apply
  ChangedFiles changed_files_;                  // of all the plans
  std::string board_map_;                       // the text of BRDSHUFL.MAP
  std::optional<host::RecordFile> snapshot_file_;
  std::optional<host::TextReader> list_;
  std::optional<host::RecordFile> config_;  // the old MSGCFG.DAT
  AreaNameTable snapshot_;
  ExportNumbers numbers_;
  AreaConfigRecord blank_record_;
  std::vector<int> listed_on_line_;  // per snapshot record: the list line that used it, or 0
  ListProblems list_problems_;
  // An import that replaced no file: its closing line instead of the map's and the undo's.
  std::string_view unchanged_line_;
  bool utf8_noted_ = false;  // a name not found was shown as saved in UTF-8
};

void ImportRun::Run() {
  OpenFiles();
  CheckNumbersFile();
  CheckConfigUnchanged();
  CheckHeaderCount(state_.Console, *state_.Headers);
  ShowProgress();
  LoadAreas();
  ReadBlankRecord();
  RunPreflight();
  RebuildConfig();
  FillDroppedBoards();
  PlanSteps();
  CheckRoomForImport(state_.Console, state_.Installation, changed_files_);
  if (state_.Preview) {
    ShowPreview();
    return;
  }
  if (modes_.CompressRequested) WriteOldConfig();
  DropEarlierMaterial();
  RunPipeline();
  Finish();
}

void ImportRun::OpenFiles() {
  state_.Console.ShowBanner();
  state_.Headers.emplace(
      MessageHeaders::OpenForImport(state_.Console, state_.Installation, state_.Access));
  int error = 0;
  snapshot_file_ = host::RecordFile::TryOpen(state_.Installation.MsgCfgTmpFile,
                                             AreaConfigRecord::kSize, error, state_.Access);
  if (!snapshot_file_) RefuseMissingWorkFiles(state_.Installation.MsgCfgTmpFile);
  list_ = host::TextReader::TryOpen(state_.Installation.MsgCfgIdxFile, error);
  if (!list_) RefuseMissingWorkFiles(state_.Installation.MsgCfgIdxFile);
  config_ = host::RecordFile::TryOpen(state_.Installation.MsgCfgFile, AreaConfigRecord::kSize,
                                      error, state_.Access);
  if (!config_) {
    Refuse(state_.Console, BeepAt::kAfter,
           {"Missing MSGCFG.DAT, Please Copy to this Directory And Rerun!", kRunExportFirst});
  }
}

// The export's work files the start directory lacks are named; one that is there but does not
// open is named so.
void ImportRun::RefuseMissingWorkFiles(const host::HostPath& failed) {
  std::string missing;
  for (const host::HostPath* file :
       {&state_.Installation.MsgCfgTmpFile, &state_.Installation.MsgCfgIdxFile,
        &state_.Installation.BrdShuflNumFile}) {
    if (host::Inspect(host::RealPathOf(*file))) continue;
    missing += (missing.empty() ? "" : ", ") + host::BaseNameOf(file->Text);
  }
  const std::string what = missing.empty()
                               ? host::RealPathOf(failed) + " Does Not Open"
                               : "Missing From " + state_.Installation.StartDir + ": " + missing;
  Refuse(state_.Console, BeepAt::kAfter,
         {"Missing Important File Created By Required First Run", what, kRunExportFirst});
}

void ImportRun::RefuseStale(const std::string& problem) {
  Refuse(state_.Console, BeepAt::kAfter, {problem, kRunExportFirst});
}

// BRDSHUFL.NUM must hold exactly what the export of MSGCFG.TMP wrote: the number of its named
// records and, in order, the boards of its unnamed ones.
void ImportRun::CheckNumbersFile() {
  const BoardNumbersReading reading = ReadBoardNumbersFile(state_.Installation.BrdShuflNumFile);
  if (reading.Status == BoardNumbersReading::Status::kMissing) {
    RefuseMissingWorkFiles(state_.Installation.BrdShuflNumFile);
  }
  if (reading.Status == BoardNumbersReading::Status::kDamaged) {
    RefuseStale("BRDSHUFL.NUM Is Damaged: " + reading.Problem);
  }
  numbers_ = reading.Numbers;
  snapshot_ = AreaNameTable::Load(*snapshot_file_);
  const ExportNumbers expected = NumbersOf(snapshot_);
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
    same = current.record(i).Bytes == snapshot_.record(i).Bytes;
  }
  if (!same) RefuseStale("MSGCFG.DAT Has Been Changed Since BRDSHUFL /O Was Run");
}

// "Re-Buliding" is the program's own spelling, kept as its screen has always shown it.
void ImportRun::ShowProgress() {
  state_.Console.ShowBanner();
  if (state_.Preview) {
    state_.Console.WriteStep(" Previewing  : The Import Of MSGCFG.IDX, Changing Nothing");
    state_.Console.WriteLine();
    return;
  }
  state_.Console.WriteStep(" Re-Buliding : MSGCFG.DAT");
  state_.Console.WriteStep(" Reading     : MSGCFG.IDX");
  state_.Console.WriteStep(" Searching   : MSGCFG.TMP");
  state_.Console.WriteStep(" Re-Indexing : AREAS.BBS");
  state_.Console.WriteLine();
}

// Pass 1 of AREAS.BBS; without the file, and the operator's leave to go on, the import does
// without AREAS.BBS support.
void ImportRun::LoadAreas() {
  state_.AreasList =
      LoadAreasList(state_.Console, state_.Installation, *config_,
                    state_.Preview ? MissingAreasList::kTell : MissingAreasList::kAsk);
  state_.Tables.AreasSupport = state_.AreasList.has_value();
}

void ImportRun::ReadBlankRecord() {
  blank_record_ = ReadAreaRecord(*config_, kBlankRecordIndex);
  blank_record_.ClearName();
  config_->Close();
}

void ImportRun::RunPreflight() {
  Preflight preflight(state_.Access);
  for (const ImportStep& step : ImportSteps()) {
    if (step.Applies(state_)) step.AddPreflight(preflight, state_);
  }
  preflight.Run();
}

// What each step will change, by its own rules, and the board map; nothing is changed.
void ImportRun::PlanSteps() {
  for (const ImportStep& step : ImportSteps()) {
    plans_.push_back(step.Applies(state_) ? std::optional(step.Plan(state_)) : std::nullopt);
    const std::optional<StepPlan>& plan = plans_.back();
    if (plan) changed_files_.insert(changed_files_.end(), plan->Files.begin(), plan->Files.end());
  }
  board_map_ = BoardMapText(state_.Tables, state_.NewConfig);
}

// /C keeps MSGCFG.OLD as it was until its import has passed its checks: a /C that stops
// before leaves every file of the QuickBBS directory as it found it. The copy is MSGCFG.TMP,
// which holds MSGCFG.DAT record for record, as the export's MSGCFG.OLD of /O does.
void ImportRun::WriteOldConfig() {
  host::RecordFile old_copy = host::RecordFile::CreateReplacement(state_.Installation.MsgCfgOldFile,
                                                                  AreaConfigRecord::kSize);
  for (size_t i = 0; i < snapshot_.size(); ++i) old_copy.Append(snapshot_.record(i).Bytes);
  old_copy.Commit();
}

// The point of no return: the list has proved right and every step can do its work, so the
// undo of the previous import gives way to this one's. It is set aside, not yet dropped: an
// import that changes nothing, or is put back, leaves it as it was.
void ImportRun::DropEarlierMaterial() {
  UndoMaterial earlier = UndoMaterial::TidyAndLook(state_.Installation);
  if (earlier.state() == UndoMaterial::State::kComplete) earlier.SetAside();
}

// Builds the new MSGCFG.DAT and the area map from the list, in memory: a wrong list is refused
// before any file has been changed, naming every problem of the whole list at once.
void ImportRun::RebuildConfig() {
  std::string line;
  int line_number = 0;
  while (list_->ReadLine(line)) {
    ++line_number;
    AddListedArea(line, line_number);
  }
  FindLeftOutAreas();
  if (!list_problems_.empty() || numbers_.ExportedCount != state_.Tables.BoardCount) RefuseList();
  if (!state_.Preview) state_.Console.WriteLine("Writing Out Blank Records Until 200 Records.");
  for (int slot = state_.Tables.BoardCount; slot < kBoardSlots; ++slot) {
    state_.NewConfig.push_back(blank_record_);
  }
}

// Takes the area that `line` names into the new configuration, or notes what is wrong with it.
void ImportRun::AddListedArea(const std::string& line, int line_number) {
  const std::string name = line.substr(0, kAreaNameCapacity);
  if (name.empty()) return list_problems_.AddEmptyLine(line_number);
  const int16_t index = snapshot_.Find(name);
  if (index < 0) return AddNotFound(name, line, line_number);
  int& listed = listed_on_line_[static_cast<size_t>(index)];
  if (listed != 0) return list_problems_.AddListedTwice(name, listed, line_number);
  AreaTables& tables = state_.Tables;
  if (tables.BoardCount == kBoardSlots) return list_problems_.AddOneTooMany(line_number);
  listed = line_number;
  state_.NewConfig.push_back(snapshot_.record(static_cast<size_t>(index)));
  AreaMapEntry& entry = tables.AreaMap[static_cast<size_t>(tables.BoardCount)];
  ++tables.BoardCount;
  entry.OldBoard = static_cast<int16_t>(index + 1);
  entry.NewBoard = tables.BoardCount;
}

// Areas of the snapshot that no line names.
void ImportRun::FindLeftOutAreas() {
  for (size_t i = 0; i < snapshot_.size(); ++i) {
    const AreaConfigRecord& record = snapshot_.record(i);
    if (record.IsEmpty() || listed_on_line_[i] != 0) continue;
    list_problems_.AddLeftOut(record.Name(), static_cast<int>(i + 1));
  }
}

void ImportRun::FillDroppedBoards() {
  AreaTables& tables = state_.Tables;
  tables.DroppedBoards.fill(-1);
  std::copy(numbers_.DroppedBoards.begin(), numbers_.DroppedBoards.end(),
            tables.DroppedBoards.begin());
}

// The material goes first; then the steps, each writing its new files beside the old ones,
// which all take their places at the end, recorded in the journal first: those whose new bytes
// equal their old ones are left as they are. When no file changes at all (BRDSHUFL.MAP aside),
// nothing is replaced and the material of the import before stays. A stop after the material
// is made puts every file back at once.
void ImportRun::RunPipeline() {
  ImportMaterial material(state_.Installation, changed_files_, board_map_);
  bool changed = false;
  try {
    installation_changed_ = true;
    host::ReplacementGroup replacements;
    RunSteps();
    WriteBoardMap();
    const std::vector<std::string> unchanged = material.UnchangedTargets(replacements);
    replacements.Withdraw(unchanged);
    const std::string map = host::ReplacementFinalPath(state_.Installation.BrdShuflMapFile);
    changed = std::any_of(replacements.pending().begin(), replacements.pending().end(),
                          [&map](const host::PendingReplacement& p) { return p.Target != map; });
    if (changed) {
      // The new files are on disk before the journal records them.
      replacements.Flush();
      material.RecordReplacements(replacements.pending(), unchanged);
      replacements.Commit();
      if (material.MarkComplete()) {
        closing_lines_.push_back("The Previous Import Can No Longer Be Undone With BRDSHUFL /U");
      }
    }
  } catch (...) {
    // A file a step failed in is let go of first: Windows does not remove the material's link
    // to a file the run holds open.
    ReleaseOpenFiles();
    closing_lines_.emplace_back(material.RollBack() ? kAsBeforeLine : kRunUndoLine);
    throw;
  }
  if (!changed) {
    unchanged_line_ = material.Withdraw() ? kUnchangedKeepsUndoLine : "There Was Nothing To Change";
  }
}

// Closes the installation's files the run holds open, failures unreported: the run is ending.
void ImportRun::ReleaseOpenFiles() noexcept {
  state_.Headers.reset();
  state_.AreasList.reset();
  config_.reset();
}

// Each step in turn; with the trace on, each is named with the files it changes, by the real
// paths its operations name.
void ImportRun::RunSteps() {
  const std::span<const ImportStep> steps = ImportSteps();
  for (size_t i = 0; i < steps.size(); ++i) {
    const ImportStep& step = steps[i];
    if (!plans_[i]) continue;
    host::TraceNote("step " + std::string(step.Name));
    for (const ChangedFile& file : plans_[i]->Files) {
      if (host::Tracing()) host::TraceNote("changes " + host::RealPathOf(file.Path));
    }
    step.Run(state_);
  }
  host::TraceNote("steps done");
}

// What the import would do, from the steps' plans: the directories it touches, the area map,
// what changes in each file, and the board settings that keep a dropped slot's number.
void ImportRun::ShowPreview() {
  PreviewFacts facts;
  facts.Directories = {
      {state_.Installation.QuickDir, "The QuickBBS Directory"},
      {state_.Installation.MsgBaseDir, "The Message Base"},
      {state_.Menus.Dir, "The Menu Files"},
  };
  facts.MaterialBytes = MaterialBytes(state_.Installation, changed_files_);
  facts.Map = board_map_;
  const std::span<const ImportStep> steps = ImportSteps();
  for (size_t i = 0; i < steps.size(); ++i) {
    if (plans_[i]) {
      facts.Lines.push_back(plans_[i]->Lines);
    } else {
      facts.Lines.push_back({std::string(steps[i].Name) + "    : Not Touched"});
    }
  }
  facts.Warnings =
      BoardSettingWarnings(state_.Installation.SystemConfig, state_.Tables, state_.NewConfig);
  ShowImportPreview(state_.Console, state_.Installation, facts);
}

// BRDSHUFL.MAP takes its place with the files of the steps.
void ImportRun::WriteBoardMap() {
  host::TextWriter map = host::TextWriter::CreateReplacement(state_.Installation.BrdShuflMapFile);
  map.Write(board_map_);
  map.Commit();
}

// The netmail and forgotten-password boards keep a dropped slot's number, which now belongs to
// another area or to none: netmail would land where it does not belong.
void ImportRun::ShowBoardSettingWarnings() {
  for (const BoardSettingWarning& warning :
       BoardSettingWarnings(state_.Installation.SystemConfig, state_.Tables, state_.NewConfig)) {
    ShowBoardSettingWarning(state_.Console, warning);
  }
}

void ImportRun::Finish() {
  ShowBoardSettingWarnings();
  state_.Console.WriteLine();
  state_.Console.WriteLine("QuickBBS Message Base Is Ready For Use!");
  // The work files go only now that the journal says complete: after a rollback the same list
  // imports again.
  host::RemoveFile(state_.Installation.BrdShuflNumFile);
  list_->Close();
  host::RemoveFile(state_.Installation.MsgCfgIdxFile);
  snapshot_file_->Close();
  host::RemoveFile(state_.Installation.MsgCfgTmpFile);
  AddClosingLines();
}

// What the sysop is to know and may do next: the messages the import had to mark deleted, a
// message base or menus outside the QuickBBS directory (a copy that names the live BBS), the
// map for the BBS's other programs, and the way back.
void ImportRun::AddClosingLines() {
  const auto add = [this](const std::vector<std::string>& lines) {
    closing_lines_.insert(closing_lines_.end(), lines.begin(), lines.end());
  };
  add(DeletedMessageLines(state_.HeaderChanges, Tense::kWas));
  add(OutsideDirectoryLines(state_.Installation, state_.Menus.Dir));
  // An import that changed nothing wrote no map, and left the undo of the one before.
  if (!unchanged_line_.empty()) {
    closing_lines_.emplace_back(unchanged_line_);
    return;
  }
  closing_lines_.emplace_back(kMapLine);
  closing_lines_.emplace_back(kTakeBackLine);
}

// The area name that `line` of the list spells when read as UTF-8, as an editor that saves in
// UTF-8 leaves the names of code page 437 (a byte-order mark before the first line included),
// when the snapshot holds it.
std::optional<std::string> NameSavedAsUtf8(const AreaNameTable& snapshot, std::string_view line,
                                           int line_number) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::string_view text = line;
  if (line_number == 1 && text.starts_with(kByteOrderMark)) text.remove_prefix(3);
  const std::optional<std::string> decoded = util::Cp437FromUtf8(text);
  if (!decoded || *decoded == line) return std::nullopt;
  const std::string name = decoded->substr(0, kAreaNameCapacity);
  if (name.empty() || snapshot.Find(name) < 0) return std::nullopt;
  return name;
}

// A name of the list is not in the snapshot. A list an editor saved in UTF-8 gets one line that
// says so, after the first name it spoils.
void ImportRun::AddNotFound(const std::string& name, const std::string& line, int line_number) {
  std::string note;
  if (!utf8_noted_) {
    if (const auto saved = NameSavedAsUtf8(snapshot_, line, line_number)) {
      note = "The Line Is Area " + std::string(1, kQuoteMark) + *saved + kQuoteMark +
             " Saved In UTF-8: Save MSGCFG.IDX In Code Page 437, As BRDSHUFL Wrote It";
      utf8_noted_ = true;
    }
  }
  list_problems_.AddNotFound(name, line_number, std::move(note));
}

// A wrong list: every problem found, then the end every wrong list shares. Nothing is changed,
// and the work files stay so that the list can be corrected and imported.
void ImportRun::RefuseList() {
  state_.Console.Beep();
  state_.Console.WriteLine();
  list_problems_.Show(state_.Console);
  state_.Console.SetColour(kNormalColour);
  state_.Console.WriteLine(
      "Each Area Must Be Listed Exactly Once; MSGCFG.DAT Has Not Been Changed");
  state_.Console.WriteLine();
  state_.Console.WriteLine("Correct MSGCFG.IDX And Rerun BRDSHUFL /I");
  throw Halt{kExitNormal};
}

}  // namespace

void RunImport(const RunContext& run) { ImportRun(run, false).Run(); }

void RunPreview(const RunContext& run) { ImportRun(run, true).Run(); }

}  // namespace brdshufl
