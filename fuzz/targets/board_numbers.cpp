// BRDSHUFL.NUM as the import reads it: a file that reads holds numbers in their ranges and is
// written back by the export to the same numbers; a file that does not read says why.
#include "driver/board_numbers.h"

#include <algorithm>
#include <string>

#include "core/area_config.h"
#include "support/check.h"
#include "support/scratch.h"
#include "targets/targets.h"

namespace brdshufl::fuzz {

void FuzzBoardNumbers(Input input) {
  static const std::string dir = ScratchDir("board_numbers");
  const host::HostPath path{dir + "/BRDSHUFL.NUM", 0};
  WriteBytes(path.Text, AsText(input));

  using Status = enum BoardNumbersReading::Status;
  const BoardNumbersReading reading = ReadBoardNumbersFile(path);
  FUZZ_CHECK(reading.Status != Status::kMissing);
  if (reading.Status == Status::kDamaged) {
    FUZZ_CHECK(reading.Problem == "It Is Empty" || reading.Problem.starts_with("Line "));
    return;
  }
  FUZZ_CHECK(reading.Problem.empty());
  const ExportNumbers& numbers = reading.Numbers;
  FUZZ_CHECK(numbers.ExportedCount >= 0 && numbers.ExportedCount <= kBoardSlots);
  FUZZ_CHECK(numbers.DroppedBoards.size() <= kBoardSlots);
  FUZZ_CHECK(std::all_of(numbers.DroppedBoards.begin(), numbers.DroppedBoards.end(),
                         [](int16_t board) { return board >= 1 && board <= kBoardSlots; }));

  WriteBoardNumbersFile(path, numbers);
  const BoardNumbersReading again = ReadBoardNumbersFile(path);
  FUZZ_CHECK(again.Status == Status::kRead);
  FUZZ_CHECK(again.Numbers.ExportedCount == numbers.ExportedCount);
  FUZZ_CHECK(again.Numbers.DroppedBoards == numbers.DroppedBoards);
}

}  // namespace brdshufl::fuzz
