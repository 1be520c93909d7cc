#include "driver/undo.h"

#include <string>
#include <vector>

#include "core/exit_codes.h"
#include "driver/board_map.h"
#include "driver/undo_material.h"
#include "host/disk.h"
#include "host/run_end.h"
#include "host/text_file.h"

namespace brdshufl {
namespace {

constexpr std::string_view kInterrupted = "An Import Was Interrupted";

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
  run.closing_lines.push_back("Removed " + material.dir() +
                              ", Left By A Run That Stopped Before It Changed Anything");
}

// Where each file of the journal stands, in journal order. BRDSHUFL.MAP counts as it was: the
// undo writes the map back in its place instead.
std::vector<FileState> StatesOf(const UndoMaterial& material) {
  std::vector<FileState> states;
  for (const JournalFile& file : material.journal().Files) {
    states.push_back(file.IsMap ? FileState::kBefore : StateOf(material, file));
  }
  return states;
}

// BRDSHUFL.MAP in the start directory, as the map back of the one the import wrote.
void WriteReverseMap(const RunContext& run, const UndoMaterial& material) {
  if (!host::Inspect(material.MapPath())) return;
  const std::string map = host::ReadWholeFile(material.MapPath());
  host::TextWriter out = host::TextWriter::CreateReplacement(run.installation.BrdShuflMapFile);
  out.Write(ReverseBoardMapText(map));
  out.Commit();
  run.console.WriteStep(" Writing     : BRDSHUFL.MAP, The Map Back To The Numbers Before");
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
  const bool preview = run.modes.PreviewRequested;
  UndoMaterial material =
      preview ? UndoMaterial::Look(run.installation) : UndoMaterial::Find(run.installation);
  switch (material.state()) {
    case UndoMaterial::State::kNone:
    case UndoMaterial::State::kComplete:
      return;
    case UndoMaterial::State::kUnarmed:
      if (!preview) RemoveUnarmed(run, material);
      return;
    case UndoMaterial::State::kInterrupted:
      run.console.ShowBanner();
      Refuse(run.console, {std::string(kInterrupted), std::string(kRunUndoLine)});
    case UndoMaterial::State::kDamaged:
      run.console.ShowBanner();
      Refuse(run.console,
             {DamagedLine(material), "Check The Installation, Then Remove " + material.dir()});
  }
}

void NoteInterruptedImport(const RunContext& run) {
  if (UndoMaterial::Look(run.installation).state() != UndoMaterial::State::kInterrupted) return;
  run.console.WriteLine();
  run.console.WriteLine(kInterrupted);
  run.console.WriteLine(kRunUndoLine);
}

void RunUndo(const RunContext& run) {
  Console& console = run.console;
  console.ShowBanner();
  UndoMaterial material = UndoMaterial::Find(run.installation);
  switch (material.state()) {
    case UndoMaterial::State::kNone:
      Refuse(console, {"There Is Nothing To Undo",
                       "No Import Has Left Its Undo Material In " + material.dir()});
    case UndoMaterial::State::kUnarmed:
      RemoveUnarmed(run, material);
      Refuse(console, {"There Is Nothing To Undo", "The Last Run Changed Nothing"});
    case UndoMaterial::State::kDamaged:
      Refuse(console, {DamagedLine(material)});
    case UndoMaterial::State::kInterrupted:
    case UndoMaterial::State::kComplete:
      break;
  }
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
    run.installation_changed = true;
    console.WriteStep(" Restoring   : " + host::DosNameOf(journal.Files[i].Path));
    PutBack(material, journal.Files[i]);
    put_back.push_back(&journal.Files[i]);
  }
  EraseTemporaryFiles(journal);
  SyncPutBack(material, put_back);
  WriteReverseMap(run, material);
  material.Remove();
  console.WriteLine();
  console.WriteLine(kAsBeforeLine);
}

}  // namespace brdshufl
