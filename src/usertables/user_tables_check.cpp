/*
 * Turns broken references and odd file lengths into findings without changing a file. The board
 * numbers come from a record already in memory, while the user tables are opened read-only and
 * handed to CheckWholeRecords. The step functions unpack a StepCheck and add a note where
 * LASTREAD.BBS goes unchecked. A table that does not open ends in a RunError, except that a
 * missing LASTREAD.BBS is a finding.
 */
#include "usertables/user_tables_check.h"

#include <string>
#include <string_view>

#include "host/dos_errors.h"
#include "host/record_file.h"
#include "host/run_end.h"
#include "usertables/user_records.h"

namespace brdshufl {
namespace {

constexpr std::string_view kConfigFile = "QUICKCFG.DAT";

void CheckBoard(std::string_view setting, int board, const BoardsInUse& boards,
                Findings& findings) {
  // Board 0 passes whatever `boards` holds, and UnusedReason is asked only about a board that is
  // not held.
  if (board == 0 || boards.Holds(board)) return;
  findings.Add(std::string(kConfigFile), std::string(setting),
               "Is Board " + std::to_string(board) + ", Which " + boards.UnusedReason(board));
}

}  // namespace

void CheckConfigBoards(const SystemConfigRecord& config, const BoardsInUse& boards,
                       Findings& findings) {
  CheckBoard("Netmail Board", config.BoardRef16(), boards, findings);
  CheckBoard("Forgotten Password Board", config.BoardRef8(), boards, findings);
}

void CheckCombined(const Installation& inst, Findings& findings) {
  host::RecordFile combined = host::RecordFile::Open(inst.CombinedFile, CombinedRecord::kSize,
                                                     host::RecordAccess::kReadOnly);
  CheckWholeRecords(combined, "COMBINED.BBS", findings);
  combined.Close();
}

bool CheckLastRead(const Installation& inst, Findings& findings) {
  if (!inst.ExtendedLastRead) return false;
  int error = 0;
  auto last_read = host::RecordFile::TryOpen(inst.LastReadFile, LastReadRecord::kSize, error,
                                             host::RecordAccess::kReadOnly);
  if (!last_read) {
    if (error != host::kFileNotFound) {
      throw RunError(error, host::FileLocation("open", inst.LastReadFile));
    }
    findings.Add("LASTREAD.BBS", {},
                 "Is Missing, Though QUICKCFG.DAT Has Extended LastRead Pointers On: An Import "
                 "Would Stop At It");
    // True says that the pointers are on, not that the table is sound, so CheckLastReadStep adds
    // no note beside this finding.
    return true;
  }
  CheckWholeRecords(*last_read, "LASTREAD.BBS", findings);
  last_read->Close();
  return true;
}

void CheckCombinedStep(StepCheck& check) { CheckCombined(check.Inst, check.Findings); }

void CheckLastReadStep(StepCheck& check) {
  // Tested first because LASTREAD.BBS lies in the message base directory: without it, the open
  // could only fail. CheckLastRead then adds its findings from within the condition.
  if (!check.MessageBaseFound) {
    check.Notes.emplace_back(
        "LASTREAD.BBS Is Not Checked, As The Message Base Directory Cannot Be Found");
  } else if (!CheckLastRead(check.Inst, check.Findings)) {
    check.Notes.emplace_back(
        "LASTREAD.BBS Is Not Checked: Extended LastRead Pointers Are Off In QUICKCFG.DAT");
  }
}

}  // namespace brdshufl
