#include "driver/verify.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/area_config.h"
#include "core/area_config_check.h"
#include "core/exit_codes.h"
#include "core/findings.h"
#include "driver/guard.h"
#include "driver/import_steps.h"
#include "driver/undo_material.h"
#include "host/directory.h"
#include "host/dos_errors.h"
#include "host/file_seam.h"
#include "host/record_file.h"
#include "host/run_end.h"
#include "menus/menu_step.h"
#include "usertables/user_tables_check.h"

namespace brdshufl {
namespace {

// Findings and notes stand indented below the step line.
constexpr std::string_view kIndent = "  ";
// The step line of a check names its files after this.
constexpr std::string_view kStepLabel = " Checking    : ";

class VerifyRun {
 public:
  explicit VerifyRun(const RunContext& run)
      : console_(run.Console), inst_(run.Installation), run_(run) {}

  void Run();

 private:
  // Shows the step line, runs `check`, then what it found, grouped by file, also when it
  // throws. A name that several entries match ends the step, not the run: it is a finding.
  template <typename Check>
  void Step(std::string_view label, Check check);
  void ShowFindingsFrom(size_t first);
  // A line shown after the findings of the step: what was not checked, and why, or what was
  // read. It counts as no problem.
  void Note(std::string text) { notes_.push_back(std::move(text)); }
  void ShowNotes();
  // Whether the directory `dir` can be entered; a name clash on the way to it is a finding.
  int EnterError(const host::HostPath& dir);

  void CheckNames();
  void CheckUndoMaterial();
  void CheckConfig();
  void CheckSystemConfig();
  void CheckSteps();
  void ShowEnd();

  Console& console_;
  const Installation& inst_;
  const RunContext& run_;
  Findings findings_;
  std::vector<std::string> notes_;  // of the step under way
  bool config_read_ = false;
  BoardsInUse boards_;
  bool message_base_found_ = true;
  bool menus_found_ = true;
  bool material_unreadable_ = false;
};

void VerifyRun::Run() {
  console_.ShowBanner();
  Step(" Checking    : BRDSHUFL.UND And The Names Of The Files", [this] {
    CheckNames();
    CheckUndoMaterial();
    for (std::string& note : OpenFilesNotes(run_)) Note(std::move(note));
  });
  Step(" Checking    : MSGCFG.DAT", [this] { CheckConfig(); });
  if (config_read_) {
    Step(" Checking    : QUICKCFG.DAT", [this] { CheckSystemConfig(); });
    CheckSteps();
  } else {
    Note("The Other Files Are Not Checked Without MSGCFG.DAT");
    ShowNotes();
  }
  ShowEnd();
}

// The trace note takes what follows the colon of the label: " Checking    : MSGCFG.DAT" becomes
// "check MSGCFG.DAT". Without a colon, find gives npos, adding 1 wraps to 0, and the whole label
// is used.
template <typename Check>
void VerifyRun::Step(std::string_view label, Check check) {
  console_.SetColour(kNormalColour);
  console_.WriteStep(label);
  host::TraceNote("check" + std::string(label.substr(label.find(':') + 1)));
  // The number of findings kept so far marks where this step's own begin, so earlier ones are not
  // shown twice.
  const size_t first = findings_.kept().size();
  try {
    check();
  } catch (const host::AmbiguousPathError& error) {
    // What the check had still to do is skipped, but findings made before the clash are shown with
    // it below.
    findings_.AddNameClash(error.clash());
  } catch (...) {
    ShowFindingsFrom(first);
    ShowNotes();
    throw;
  }
  ShowFindingsFrom(first);
  ShowNotes();
}

// The findings of one step, those of each file together, the files in the order met.
void VerifyRun::ShowFindingsFrom(size_t first) {
  // Ranks each file by its first appearance, then sorts by rank. Findings for A, B, A get the
  // ranks 0, 1, 0 and are shown as A, A, B; the stable sort keeps those of one file in the order
  // they were made. The map's keys are views into the findings, so none may be added while it is
  // in use.
  const std::vector<Finding>& all = findings_.kept();
  std::map<std::string_view, size_t> file_rank;
  std::vector<size_t> order;
  for (size_t i = first; i < all.size(); ++i) {
    // emplace leaves an existing entry alone, so a file keeps the rank of its first finding.
    file_rank.emplace(all[i].File, file_rank.size());
    order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return file_rank[all[a].File] < file_rank[all[b].File];
  });
  for (const size_t i : order) {
    const Finding& finding = all[i];
    console_.SetColour(kTitleColour);
    console_.Write(std::string(kIndent) + finding.File +
                   (finding.Where.empty() ? "" : " " + finding.Where) + ":");
    console_.SetColour(kNormalColour);
    console_.WriteLine(" " + finding.Problem);
  }
}

void VerifyRun::ShowNotes() {
  console_.SetColour(kNormalColour);
  for (const std::string& note : notes_) console_.WriteLine(std::string(kIndent) + note);
  notes_.clear();
}

// Returns 0 when the directory can be entered. A clash is recorded here and its code returned as
// well, so the caller still marks the directory as not found and skips what depends on it.
int VerifyRun::EnterError(const host::HostPath& dir) {
  try {
    return host::ProbeEnterDirectory(dir);
  } catch (const host::AmbiguousPathError& error) {
    findings_.AddNameClash(error.clash());
    return error.code();
  }
}

// Every name a run resolves in the installation's directories; the menu files are looked at
// with the menus.
void VerifyRun::CheckNames() {
  const host::HostPath material = inst_.QuickDir.Join(kMaterialName);
  for (const host::HostPath* path :
       {&inst_.QuickCfgFile, &inst_.MsgCfgFile, &inst_.MsgCfgOldFile, &inst_.AreasFile,
        &inst_.CombinedFile, &material, &inst_.MsgHdrFile, &inst_.MsgIdxFile, &inst_.MsgToIdxFile,
        &inst_.MsgInfoFile, &inst_.MsgTxtFile, &inst_.LastReadFile, &inst_.LastReadWorkFile}) {
    if (const auto clash = host::NameClashOf(*path)) findings_.AddNameClash(*clash);
  }
  if (const auto clash = host::NameClashOf(inst_.MenuDir)) {
    findings_.AddNameClash(*clash);
  }
}

void VerifyRun::CheckUndoMaterial() {
  const UndoMaterial material = UndoMaterial::Look(inst_);
  const std::string file(kMaterialName);
  if (material.state() == UndoMaterial::State::kUnreadable) {
    // Not a problem of the installation, but the check is not whole: the run says so at its end.
    material_unreadable_ = true;
    const std::vector<std::string> lines = UnreadableLines(material);
    run_.ClosingLines.insert(run_.ClosingLines.end(), lines.begin(), lines.end());
  } else if (material.state() == UndoMaterial::State::kDamaged) {
    findings_.Add(file, "JOURNAL", "Fails Its Own Check: " + material.problem());
  } else if (material.state() != UndoMaterial::State::kInterrupted) {
    return;
  } else if (material.journal().UndoStarted) {
    findings_.Add(file, {}, "An Undo Was Interrupted: Run BRDSHUFL /U Again To Finish It");
  } else {
    findings_.Add(file, {},
                  "An Import Was Interrupted, Some Files May Be Renumbered And Others Not: Run "
                  "BRDSHUFL /U To Put The Installation Back As It Was");
  }
}

void VerifyRun::CheckConfig() {
  host::RecordFile file =
      host::RecordFile::Open(inst_.MsgCfgFile, AreaConfigRecord::kSize, run_.Access);
  const AreaNameTable config = AreaNameTable::Load(file);
  CheckAreaConfig(file, config, findings_);
  file.Close();
  boards_ = BoardsInUse(config);
  config_read_ = true;
}

// The two board numbers, and the two directories QUICKCFG.DAT names.
void VerifyRun::CheckSystemConfig() {
  CheckConfigBoards(inst_.SystemConfig, boards_, findings_);
  if (const std::string path = inst_.SystemConfig.MsgBasePath(); !path.empty()) {
    if (const int error = EnterError(inst_.MsgBaseDir); error != 0) {
      message_base_found_ = false;
      std::string dir = host::RealPathOf(inst_.MsgBaseDir);
      if (dir.size() > 1 && host::EndsWithSeparator(dir)) dir.pop_back();
      findings_.Add("QUICKCFG.DAT", "MsgBasePath",
                    "The Message Base Directory " + dir +
                        " Cannot Be Found: It Is MsgBasePath Of QUICKCFG.DAT (" + path +
                        "): " + std::string(host::DosErrorReason(error)));
    }
  }
  const host::HostPath& menus = inst_.MenuDir;
  if (const int error = EnterError(menus); error != 0) {
    menus_found_ = false;
    findings_.Add("QUICKCFG.DAT", "MenuPath",
                  BadDirectoryLine(host::RealPathOf(menus), inst_.MenuPath, error));
  }
}

// The checks the rows of the import's steps name, in the rows' order, each under its step line
// with those of the rows after it that have none.
void VerifyRun::CheckSteps() {
  StepCheck check{inst_, run_.Env, boards_, findings_, notes_, message_base_found_, menus_found_};
  const std::span<const ImportStep> steps = ImportSteps();
  for (size_t first = 0; first < steps.size(); ++first) {
    if (steps[first].Check == nullptr || steps[first].CheckHeading.empty()) continue;
    size_t end = first + 1;
    while (end < steps.size() && steps[end].CheckHeading.empty()) ++end;
    Step(std::string(kStepLabel) + std::string(steps[first].CheckHeading), [&] {
      for (size_t i = first; i < end; ++i) {
        if (steps[i].Check != nullptr) steps[i].Check(check);
      }
    });
  }
}

void VerifyRun::ShowEnd() {
  const uint64_t count = findings_.count();
  if (const uint64_t unlisted = count - findings_.kept().size(); unlisted > 0) {
    Note(std::to_string(unlisted) + " More Problems, Not Listed");
    ShowNotes();
  }
  console_.WriteLine();
  console_.SetColour(kTitleColour);
  if (count == 0) {
    console_.WriteLine("No Problem Found, Nothing Has Been Changed");
    console_.SetColour(kNormalColour);
  } else {
    console_.Beep();
    console_.WriteLine(std::to_string(count) + (count == 1 ? " Problem" : " Problems") +
                       " Found, Nothing Has Been Changed");
    console_.SetColour(kNormalColour);
  }
  // Material that could not be read leaves the check unfinished, whatever it found.
  if (material_unreadable_) throw Halt{kExitNotDone};
  if (count > 0) throw Halt{kExitProblemsFound, HaltKind::kDone};
}

}  // namespace

void RunVerify(const RunContext& run) { VerifyRun(run).Run(); }

}  // namespace brdshufl
