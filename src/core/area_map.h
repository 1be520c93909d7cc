// The tables the import builds before its renumbering pipeline starts; every later step only
// reads them.
#pragma once

#include <array>
#include <cstdint>

#include "core/area_config.h"

namespace brdshufl {

// One area of the rebuilt configuration: its board number before and after the import.
struct AreaMapEntry {
  int16_t OldBoard = 0;
  int16_t NewBoard = 0;
};

// Every slot of a DroppedBoards table holding -1.
constexpr std::array<int16_t, kBoardSlots> NoDroppedBoards() {
  std::array<int16_t, kBoardSlots> none{};
  none.fill(-1);
  return none;
}

struct AreaTables {
  // Entry k (AreaMap[k - 1]), for k up to BoardCount, describes the area that becomes board k:
  // NewBoard is k. Entries beyond BoardCount carry no meaning.
  std::array<AreaMapEntry, kBoardSlots> AreaMap{};
  int16_t BoardCount = 0;
  // Slot j (DroppedBoards[j - 1]): the old board numbers of the areas that were empty at the
  // export, in ascending order; the other slots hold -1.
  std::array<int16_t, kBoardSlots> DroppedBoards = NoDroppedBoards();
  // Off when AREAS.BBS is missing and the operator chose to go on without it.
  bool AreasSupport = true;
};

}  // namespace brdshufl
