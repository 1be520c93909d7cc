// The preview (/P) of an import: what it would touch and change, shown in the manner of the
// other modes, from what the import's checks and its steps' plans found.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/installation.h"
#include "driver/board_map.h"
#include "host/path.h"

namespace brdshufl {

struct PreviewFacts {
  // The directories the import touches, with what each is.
  std::vector<std::pair<host::HostPath, std::string>> Directories;
  uint64_t MaterialBytes = 0;  // the room its undo material would take
  std::string Map;             // BRDSHUFL.MAP as the import would write it
  // Per step, in pipeline order: "NAME : what changes", then any details.
  std::vector<std::vector<std::string>> Lines;
  std::vector<BoardSettingWarning> Warnings;
};

// Shows `facts`: the directories as real host paths, a mark before each that lies outside the
// QuickBBS directory of `inst`; the undo material and its room; the area map, each line of
// BRDSHUFL.MAP after a column that marks the areas keeping their number; the steps' lines; the
// warnings; and the closing line that nothing has been changed.
void ShowImportPreview(Console& console, const Installation& inst, const PreviewFacts& facts);

}  // namespace brdshufl
