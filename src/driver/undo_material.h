// The undo material of the last import: the directory BRDSHUFL.UND in the QuickBBS directory,
// holding the journal (driver/undo_journal.h) and the original of every file the import
// changes. The material counts only once its journal is armed (written under a temporary name,
// flushed and renamed into place); it stays after a complete import, until the next import
// that changes a file drops it or an undo has put the installation back. While an import runs,
// the material of the one before is set aside under a hidden name beside it: it comes back when
// the import changes nothing or is put back, and goes once the import is complete.
//
// The material is its maker's (mode 0700): a run that cannot look at it, or may not change it
// where it would, stops before it changes anything and names its owner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/changed_file.h"
#include "core/console.h"
#include "core/installation.h"
#include "driver/undo_journal.h"
#include "host/file_handle.h"

namespace brdshufl {

// The closing line of an import whose files were all put back, and of one the undo must finish.
inline constexpr std::string_view kAsBeforeLine = "The Installation Is As It Was Before The Import";
inline constexpr std::string_view kRunUndoLine =
    "Run BRDSHUFL /U To Put The Installation Back As It Was";

inline constexpr std::string_view kMaterialName = "BRDSHUFL.UND";

class UndoMaterial {
 public:
  enum class State {
    kNone,         // no material
    kUnarmed,      // a directory left by a run stopped before it changed anything
    kInterrupted,  // armed, the import did not complete (or an undo did not)
    kComplete,     // the import completed
    kDamaged,      // the journal fails its own check
    kUnreadable,   // the material or its journal cannot be looked at, or not changed as a run
                   // that takes it must (another user's): see reason() and owner()
  };
  // What a run means to do with the material: only read it (the listing, the check), or take it
  // (the modes that may set it aside, remove it or put it back, and the preview of one).
  enum class Use { kRead, kTake };

  // Looks at the material of `inst` to take it. Left by a run that was cut short, material part
  // way through its removal is erased first, and material set aside by an import is brought
  // back where that import changed nothing, or erased where it completed. Throws RunError when
  // the QuickBBS directory cannot be read.
  static UndoMaterial TidyAndLook(const Installation& inst);
  // As TidyAndLook, but changes nothing: what a run cut short left stays as it is, for the next
  // TidyAndLook.
  static UndoMaterial Look(const Installation& inst, Use use = Use::kRead);

  State state() const { return state_; }
  // The material directory, resolved, and its QuickBBS directory.
  const std::string& dir() const { return dir_; }
  const std::string& parent() const { return parent_; }
  const Journal& journal() const { return journal_; }
  Journal& journal() { return journal_; }
  // kDamaged: what is wrong with the journal.
  const std::string& problem() const { return problem_; }
  // kUnreadable: why, in the program's Title Case ("Permission Denied"), and who the material
  // belongs to (empty when even that cannot be told).
  const std::string& reason() const { return reason_; }
  const std::string& owner() const { return owner_; }
  // kUnreadable: the DOS error number of the failure.
  int error() const { return error_; }
  // The user the journal belongs to.
  uint32_t journal_owner() const { return journal_owner_; }
  std::string JournalPath() const { return dir_ + "/JOURNAL"; }
  std::string OriginalPath(const JournalFile& file) const { return dir_ + "/" + file.Original; }
  // The map the import wrote as BRDSHUFL.MAP, kept for an undo.
  std::string MapPath() const { return dir_ + "/MAP"; }

  // Adds the lines `bodies` to the journal as one append, on disk when it returns, and counts
  // them in journal(). Throws RunError; the journal is then as it was, where the host lets it.
  void Append(const std::vector<std::string>& bodies);

  // Removes the material whole: renamed aside first and the QuickBBS directory flushed, so
  // that a crash part way never leaves what looks like material, then erased. Throws RunError.
  void Remove();
  // Complete material only: sets it aside for an import that may change nothing, renamed under
  // its hidden name and the QuickBBS directory flushed. Throws RunError.
  void SetAside();
  // Brings back the material set aside beside `dir` (the material directory), if any: the
  // import it gave way to changed nothing, or nothing any more. Returns whether there was
  // material to bring back. Throws RunError.
  static bool BringBackSetAside(const std::string& dir);
  // Erases the material set aside beside `dir`, if any, as Remove does. Returns whether there
  // was any. Throws RunError.
  static bool EraseSetAside(const std::string& dir);

 private:
  UndoMaterial& Unreadable(int dos_error, std::optional<uint32_t> owner);

  State state_ = State::kNone;
  std::string dir_;
  std::string parent_;
  Journal journal_;
  std::string problem_;
  std::string reason_;
  std::string owner_;
  int error_ = 0;
  uint32_t journal_owner_ = 0;
};

// The closing lines of a run that met kUnreadable material: what and whose it is, and who may
// run the program on it.
std::vector<std::string> UnreadableLines(const UndoMaterial& material);

// Before an undo by a user the journal does not belong to: every path the journal names lies
// in one of the directories `dirs` (resolved, without a trailing separator), and every original
// is a plain file of the material, not a symbolic link. Returns a line for each that does not.
std::vector<std::string> UntrustedJournalProblems(const UndoMaterial& material,
                                                  const std::vector<std::string>& dirs);

// Where a file of the journal stands now.
enum class FileState {
  kBefore,   // as it was before the import (or, for a file the import created, absent)
  kAfter,    // as the import made it
  kChanged,  // neither: it has been changed since
};

// The state of `file` of `material`, by its size and the checksum of its bytes against those
// before and after the import (never by its inode: a copied or restored installation holds the
// same bytes in other inodes). The file is read only when its size is one of the two; the
// original is read where the journal knows no checksum of the bytes before (a linked original
// of a file the import did not replace, or of format 1). Throws RunError.
FileState StateOf(const UndoMaterial& material, const JournalFile& file);

// Puts `file` back as it was before the import from its original (a file the import created is
// erased), with its mode, owner and group where the process may set them, and modification
// time: a second name of the original (or a copy of it) made beside the file and renamed over
// it, so that the original stays in the material. Its directory and the material's are flushed
// by SyncPutBack. Throws RunError; the file is
// then as it was before the call.
void PutBack(const UndoMaterial& material, const JournalFile& file);

// Flushes to disk every directory an original of `files` left or entered as it was put back:
// each file's directory, once, and the material's, so that no put back is lost once the
// material goes. Throws RunError.
void SyncPutBack(const UndoMaterial& material, const std::vector<const JournalFile*>& files);

// Erases every temporary file the journal names. Throws RunError.
void EraseTemporaryFiles(const Journal& journal);

// Before anything is changed: the material of an import that changes `files` can be made, and
// every file system has room for it and for the new files (counted generously; the material of
// an earlier import stays while the import runs, so it is not counted as freed). Otherwise the
// step's own report, "Nothing Has Been Changed", and Halt 0. Throws RunError when the QuickBBS
// directory takes no new file. Asks the host only: nothing is created or removed.
void CheckRoomForImport(Console& console, const Installation& inst, const ChangedFiles& files);

// The room the material of an import that changes `files` would take, counted as the room check
// counts it: a copy of each file a hard link may not be made for, and the journal. Nothing for
// the originals that are hard links.
uint64_t MaterialBytes(const Installation& inst, const ChangedFiles& files);

// The armed material of a running import: made before its first change, told of the
// replacements before they take their files' places, marked complete when the import ends well.
class ImportMaterial {
 public:
  // Makes the material of `files` (the installation files and work files the import's steps
  // change) and of BRDSHUFL.MAP, which the import writes as `map`: an original of each existing
  // file (a hard link where one can be made, else a copy) and the map itself, all flushed, then
  // the journal armed. Throws RunError; the material made so far is then removed, that of the
  // import before brought back, and nothing has been changed.
  ImportMaterial(const Installation& inst, const ChangedFiles& files, const std::string& map);
  ImportMaterial(const ImportMaterial&) = delete;
  ImportMaterial& operator=(const ImportMaterial&) = delete;

  // The files of `group` that need not be replaced: those it keeps as they are, and the targets
  // of its pending replacements whose new bytes equal the old bytes of their files, by size and
  // checksum. A file the import creates is never one. Throws RunError when an original cannot
  // be read.
  std::vector<std::string> UnchangedTargets(const host::ReplacementGroup& group);
  // Records in the journal, durably and at once, what `pending` are about to make of their
  // files, and that the files of `unchanged` are left as they are. Throws RunError, also for a
  // file the material does not hold.
  void RecordReplacements(const std::vector<host::PendingReplacement>& pending,
                          const std::vector<std::string>& unchanged);
  // Marks the import complete in the journal; every replaced file is on disk by then. Then the
  // material of the import before, set aside, goes: returns whether there was any. Throws
  // RunError.
  bool MarkComplete();
  // For an import that changed nothing: its material goes and that of the import before comes
  // back. Returns whether there was any. Throws RunError.
  bool Withdraw();
  // After a failure: puts every changed file back, erases the files the import created and its
  // temporary files, then the material, and brings back that of the import before. Breaks wait
  // meanwhile. Returns false when something could not be put back; the material then stays for
  // BRDSHUFL /U.
  bool RollBack() noexcept;

 private:
  UndoMaterial material_;
};

}  // namespace brdshufl
