/*
 * Holds the table of command-line switches, where each row ties a letter to its mode flags, file
 * access, lock, usage text and the function that runs it. A caller finds a row with FindSwitch, or
 * takes NotASwitch for a word that matches none, then locks and loads the installation as the row
 * says and calls its Run. The Run functions here put the guards and trace notes around the real
 * work. The rows that export, import or undo take an exclusive lock; the others share theirs.
 */
#include "driver/switches.h"

#include "driver/command_line.h"
#include "driver/export.h"
#include "driver/guard.h"
#include "driver/import.h"
#include "driver/listing.h"
#include "driver/run_context.h"
#include "driver/undo.h"
#include "driver/verify.h"
#include "host/file_seam.h"

namespace brdshufl {
namespace {

using host::LockKind;
using host::RecordAccess;

// The interrupted-import check comes after the listing and is a note here, not a requirement as in
// the export and import modes.
void RunListSwitch(const RunContext& run) {
  host::TraceNote("mode listing");
  RunListing(run);
  NoteInterruptedImport(run);
}

// Both guards come before the export, so a stop by either leaves its files unwritten. The import
// works on what the export has just produced, and an exception from the export keeps the import
// from starting.
void RunCompressSwitch(const RunContext& run) {
  RequireNoOpenFiles(run);
  RequireNoInterruptedImport(run);
  host::TraceNote("mode export");
  RunExport(run);
  host::TraceNote("mode import");
  RunImport(run);
}

void RunExportSwitch(const RunContext& run) {
  RequireNoInterruptedImport(run);
  host::TraceNote("mode export");
  RunExport(run);
}

void RunImportSwitch(const RunContext& run) {
  RequireNoOpenFiles(run);
  RequireNoInterruptedImport(run);
  host::TraceNote("mode import");
  RunImport(run);
}

// Does not require that no import was interrupted, unlike the import modes, so an undo can still
// be started after one.
void RunUndoSwitch(const RunContext& run) {
  RequireNoOpenFiles(run);
  host::TraceNote("mode undo");
  RunUndo(run);
}

void RunPreviewSwitch(const RunContext& run) {
  RequireNoOpenFiles(run);
  host::TraceNote("mode preview");
  RequireNoInterruptedImport(run);
  RunPreview(run);
}

void RunVerifySwitch(const RunContext& run) {
  host::TraceNote("mode verify");
  RunVerify(run);
}

void ShowUsageForWord(const RunContext& run) { ShowUsage(run.Console, UsageReason::kNotASwitch); }

// The usage text's spellings ("OF", "Neccessary") are the DOS program's.
constexpr Switch kSwitches[] = {
    {
        .Letter = 'L',
        .Modes = {.ListRequested = true},
        .Access = RecordAccess::kReadOnly,
        .Lock = LockKind::kShared,
        .WrapsLines = false,
        .Usage = "/L To List Current Contents OF MSGCFG.DAT\n",
        .Run = RunListSwitch,
    },
    {
        .Letter = 'C',
        .Modes = {.ExportRequested = true, .ImportRequested = true, .CompressRequested = true},
        .Access = RecordAccess::kReadWrite,
        .Lock = LockKind::kExclusive,
        .WrapsLines = false,
        .Usage = "/C To Do Compress Of MSGCFG.DAT Writing Unused\n"
                 "   Areas To The Bottom Of The List\n",
        .Run = RunCompressSwitch,
    },
    {
        .Letter = 'O',
        .Modes = {.ExportRequested = true},
        .Access = RecordAccess::kReadWrite,
        .Lock = LockKind::kExclusive,
        .WrapsLines = false,
        .Usage = "/O To Create Files Neccessary To Allow ReArranging\n"
                 "   Of MSGCFG.DAT By Editing MSGCFG.IDX\n",
        .Run = RunExportSwitch,
    },
    {
        .Letter = 'I',
        .Modes = {.ImportRequested = true},
        .Access = RecordAccess::kReadWrite,
        .Lock = LockKind::kExclusive,
        .WrapsLines = false,
        .Usage = "/I To Compress MSGCFG.DAT With New Area Formats",
        .Run = RunImportSwitch,
    },
    {
        .Letter = 'U',
        .Modes = {.UndoRequested = true},
        .Access = RecordAccess::kReadWrite,
        .Lock = LockKind::kExclusive,
        .WrapsLines = false,
        .Usage = "/U To Undo The Last Import, Putting Back Every File It Changed",
        .Run = RunUndoSwitch,
    },
    {
        .Letter = 'P',
        .Modes = {.PreviewRequested = true},
        .Access = RecordAccess::kAskWrite,
        .Lock = LockKind::kShared,
        .WrapsLines = true,
        .Usage = "/P To Preview What /I Would Change, Changing Nothing",
        .Run = RunPreviewSwitch,
    },
    {
        .Letter = 'V',
        .Modes = {.VerifyRequested = true},
        .Access = RecordAccess::kReadOnly,
        .Lock = LockKind::kShared,
        .WrapsLines = true,
        .Usage = "/V To Check The Installation And List Every Inconsistency",
        .Run = RunVerifySwitch,
    },
};

// Kept out of kSwitches because its zero letter and empty usage would fail the completeness check,
// and because Switches() would hand it out as a real switch. Its Run still needs a RunContext, so
// its access and lock apply before the usage text is shown.
constexpr Switch kNotASwitch{
    .Letter = 0,
    .Modes = {},
    .Access = RecordAccess::kReadWrite,
    .Lock = LockKind::kShared,
    .WrapsLines = false,
    .Usage = {},
    .Run = ShowUsageForWord,
};

// Evaluated at compile time, so a new row with a lower-case letter, no usage text or no function
// stops the build. It does not compare rows with each other: letters must be kept unique by hand,
// since FindSwitch returns the first match.
constexpr bool EveryRowIsComplete() {
  for (const Switch& row : kSwitches) {
    if (row.Letter < 'A' || row.Letter > 'Z' || row.Usage.empty() || row.Run == nullptr) {
      return false;
    }
  }
  return true;
}
static_assert(EveryRowIsComplete(), "every switch has its upper-case letter, usage and run");

}  // namespace

std::span<const Switch> Switches() { return kSwitches; }

// Folds only a to z, so 'l' finds the row of 'L' while '?' stays as it is and gives nullptr. The
// pointer refers to the static table and stays valid for the whole run.
const Switch* FindSwitch(char letter) {
  const char upper =
      letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
  for (const Switch& row : kSwitches) {
    if (row.Letter == upper) return &row;
  }
  return nullptr;
}

const Switch& NotASwitch() { return kNotASwitch; }

}  // namespace brdshufl
