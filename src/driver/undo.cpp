#include "driver/undo.h"

#include <string>
#include <vector>

#include "core/exit_codes.h"
#include "driver/board_map.h"
#include "driver/undo_material.h"
#include "host/disk.h"
#include "host/path.h"
#include "host/run_end.h"
#include "host/text_file.h"
#include "host/users.h"

namespace brdshufl {
namespace {

constexpr std::string_view kInterrupted = "An Import Was Interrupted";

// Needs at least one line: the first is shown in the title colour, the others in the normal one.
// As it does not return, the switch cases that call it need no break.
[[noreturn]] void Refuse(Console& console, const std::vector<std::string>& lines) {
  console.Beep();
  console.WriteLine();
  console.SetColour(kTitleColour);
  console.WriteLine(lines.front());
  console.SetColour(kNormalColour);
  for (size_t i = 1; i < lines.size(); ++i) console.WriteLine(lines[i]);
  throw Halt{kExitNormal};
}

std::string DamagedLine(const UndoMaterial& material) {
  return "The Undo Journal " + material.JournalPath() +
         " Fails Its Own Check: " + material.problem();
}

// Material left by a run that stopped before its first change holds nothing of value.
void RemoveUnarmed(const RunContext& run, UndoMaterial& material) {
  material.Remove();
  run.ClosingLines.push_back("Removed " + material.dir() +
                             ", Left By A Run That Stopped Before It Changed Anything");
}

// Material that cannot be read, or not taken: nothing is changed, and its owner is named.
[[noreturn]] void RefuseUnreadable(Console& console, const UndoMaterial& material) {
  std::vector<std::string> lines = UnreadableLines(material);
  lines.emplace_back("Nothing Has Been Changed");
  Refuse(console, lines);
}

// Where each file of the journal stands, in journal order. After a complete import
// BRDSHUFL.MAP counts as it was, as the undo writes the map back in its place instead; after
// one that was interrupted, the map is put back as it was where the import replaced it, and
// left alone otherwise: it is no file of the installation that could stop the undo.
std::vector<FileState> StatesOf(const UndoMaterial& material) {
  std::vector<FileState> states;
  for (const JournalFile& file : material.journal().Files) {
    FileState state =
        file.IsMap && material.journal().Complete ? FileState::kBefore : StateOf(material, file);
    if (file.IsMap && state == FileState::kChanged) state = FileState::kBefore;
    states.push_back(state);
  }
  return states;
}

// The directories an import of `run`'s installation changes files in, resolved.
std::vector<std::string> InstallationDirectories(const RunContext& run) {
  const Installation& inst = run.Installation;
  std::vector<std::string> dirs;
  for (const host::HostPath& dir :
       {inst.QuickDir, inst.MsgBaseDir, inst.MenuDir, host::HostPath{inst.StartDir, 0}}) {
    std::string path = host::RealPathOf(dir);
    while (path.size() > 1 && host::EndsWithSeparator(path)) path.pop_back();
    dirs.push_back(path);
  }
  return dirs;
}

// A journal of another user is not trusted to name the files to put back: it may name only
// files of the installation, each original a plain file of the material.
void RequireTrustedJournal(const RunContext& run, const UndoMaterial& material) {
  if (material.journal_owner() == host::EffectiveUserId()) return;
  std::vector<std::string> problems =
      UntrustedJournalProblems(material, InstallationDirectories(run));
  if (problems.empty()) return;
  problems.insert(problems.begin(), {"The Import Cannot Be Undone",
                                     "The Undo Journal " + material.JournalPath() + " Belongs To " +
                                         host::UserNameOf(material.journal_owner()) + ", And:"});
  problems.emplace_back("Nothing Has Been Changed");
  Refuse(run.Console, problems);
}

// BRDSHUFL.MAP in the start directory, as the map back of the one the import wrote: only for an
// import that completed, as only that one left its map for other programs to apply.
void WriteReverseMap(const RunContext& run, const UndoMaterial& material) {
  if (!material.journal().Complete || !host::Inspect(material.MapPath())) return;
  const std::string map = host::ReadWholeFile(material.MapPath());
  host::TextWriter out = host::TextWriter::CreateReplacement(run.Installation.BrdShuflMapFile);
  out.Write(ReverseBoardMapText(map));
  out.Commit();
  run.Console.WriteStep(" Writing     : BRDSHUFL.MAP, The Map Back To The Numbers Before");
}

// The files that hold neither their old nor their new bytes, and the originals that are
// missing for the files still to be put back.
std::vector<std::string> Obstacles(const UndoMaterial& material,
                                   const std::vector<FileState>& states) {
  std::vector<std::string> lines;
  const std::vector<JournalFile>& files = material.journal().Files;
  for (size_t i = 0; i < files.size(); ++i) {
    const JournalFile& file = files[i];
    if (states[i] == FileState::kChanged) {
      // An original is needed just for a file still in its kAfter state: a kBefore file will be
      // skipped, and one of kind kNone has no original recorded.
      lines.push_back(file.Path + " Has Been Changed Since The Import");
    } else if (states[i] == FileState::kAfter && file.Kind != OriginalKind::kNone &&
               !host::Inspect(material.OriginalPath(file))) {
      lines.push_back("The Original Of " + file.Path + " Is Missing From " + material.dir());
    }
  }
  return lines;
}

}  // namespace

void RequireNoInterruptedImport(const RunContext& run) {
  // The preview changes nothing, material left before any change included.
  const bool preview = run.Modes.PreviewRequested;
  UndoMaterial material = preview ? UndoMaterial::Look(run.Installation, UndoMaterial::Use::kTake)
                                  : UndoMaterial::TidyAndLook(run.Installation);
  switch (material.state()) {
    case UndoMaterial::State::kNone:
    case UndoMaterial::State::kComplete:
      return;
    case UndoMaterial::State::kUnarmed:
      if (!preview) RemoveUnarmed(run, material);
      return;
    case UndoMaterial::State::kInterrupted:
      run.Console.ShowBanner();
      Refuse(run.Console, {std::string(kInterrupted), std::string(kRunUndoLine)});
    case UndoMaterial::State::kDamaged:
      run.Console.ShowBanner();
      Refuse(run.Console,
             {DamagedLine(material), "Check The Installation, Then Remove " + material.dir()});
    case UndoMaterial::State::kUnreadable:
      run.Console.ShowBanner();
      RefuseUnreadable(run.Console, material);
  }
}

void NoteInterruptedImport(const RunContext& run) {
  const UndoMaterial material = UndoMaterial::Look(run.Installation);
  std::vector<std::string> lines;
  if (material.state() == UndoMaterial::State::kInterrupted) {
    lines = {std::string(kInterrupted), std::string(kRunUndoLine)};
  } else if (material.state() == UndoMaterial::State::kUnreadable) {
    lines = UnreadableLines(material);
  } else {
    return;
  }
  run.Console.WriteLine();
  for (const std::string& line : lines) run.Console.WriteLine(line);
}

void RunUndo(const RunContext& run) {
  Console& console = run.Console;
  console.ShowBanner();
  UndoMaterial material = UndoMaterial::TidyAndLook(run.Installation);
  switch (material.state()) {
    case UndoMaterial::State::kNone:
      Refuse(console, {"There Is Nothing To Undo",
                       "No Import Has Left Its Undo Material In " + material.dir()});
    case UndoMaterial::State::kUnarmed:
      RemoveUnarmed(run, material);
      Refuse(console, {"There Is Nothing To Undo", "The Last Run Changed Nothing"});
    case UndoMaterial::State::kDamaged:
      Refuse(console, {DamagedLine(material)});
    case UndoMaterial::State::kUnreadable:
      RefuseUnreadable(console, material);
    case UndoMaterial::State::kInterrupted:
    case UndoMaterial::State::kComplete:
      break;
  }
  RequireTrustedJournal(run, material);
  const std::vector<FileState> states = StatesOf(material);
  if (std::vector<std::string> obstacles = Obstacles(material, states); !obstacles.empty()) {
    obstacles.insert(obstacles.begin(), "The Import Cannot Be Undone");
    Refuse(console, obstacles);
  }

  Journal& journal = material.journal();
  if (!journal.UndoStarted) {
    material.Append({std::string(kUndoBody)});
    journal.UndoStarted = true;
  }
  std::vector<const JournalFile*> put_back;
  for (size_t i = journal.Files.size(); i-- > 0;) {
    if (states[i] == FileState::kBefore) continue;
    run.InstallationChanged = true;
    if (!journal.Files[i].IsMap) {
      console.WriteStep(" Restoring   : " + host::DosNameOf(journal.Files[i].Path));
    }
    PutBack(material, journal.Files[i]);
    put_back.push_back(&journal.Files[i]);
  }
  EraseTemporaryFiles(journal);
  SyncPutBack(material, put_back);
  WriteReverseMap(run, material);
  const std::string dir = material.dir();
  material.Remove();
  // The interrupted import had set aside the material of the one before, which holds again.
  const bool earlier = UndoMaterial::BringBackSetAside(dir);
  console.WriteLine();
  console.WriteLine(kAsBeforeLine);
  if (earlier) {
    run.ClosingLines.emplace_back("The Previous Import Can Still Be Undone With BRDSHUFL /U");
  }
}

}  // namespace brdshufl
