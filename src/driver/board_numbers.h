// BRDSHUFL.NUM, which the export leaves for the import: the number of areas it listed in
// MSGCFG.IDX, then the board number of each empty area, in ascending order, one per line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/area_config.h"
#include "host/path.h"

namespace brdshufl {

struct ExportNumbers {
  int16_t ExportedCount = 0;
  std::vector<int16_t> DroppedBoards;  // the empty boards, ascending
};

// What the export of `records` (the records of MSGCFG.DAT, or of its MSGCFG.TMP snapshot) writes
// to BRDSHUFL.NUM: the number of records that hold an area, and the boards of the others.
ExportNumbers NumbersOf(const AreaNameTable& records);

// Writes `numbers` to `path` as a whole new file beside any file of that name, renamed over it
// once on disk (host::FileHandle::Commit), so that a failure or a break leaves the old file or
// the new one. Throws RunError.
void WriteBoardNumbersFile(const host::HostPath& path, const ExportNumbers& numbers);

struct BoardNumbersReading {
  enum class Status { kRead, kMissing, kDamaged };
  Status Status = Status::kMissing;
  ExportNumbers Numbers;
  std::string Problem;  // kDamaged: what is wrong, naming the line
};

// Reads `path`. Every line must begin with a decimal number (blanks before it, and anything
// after it that is set off by a blank, are passed over); the count lies in 0 to 200, each
// board number in 1 to 200, and there are at most 200 board numbers. A file that cannot be
// opened is kMissing; a file that breaks a rule is kDamaged. Throws RunError when a read fails.
BoardNumbersReading ReadBoardNumbersFile(const host::HostPath& path);

}  // namespace brdshufl
