// The preview (/P) of an import: what it would touch and change, shown in the manner of the
// other modes, from what the import's checks and its steps' plans found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/installation.h"
#include "driver/board_map.h"
#include "host/path.h"

namespace brdshufl {

struct PreviewFacts {
  // The directories of the installation the import touches, with what each is; the start
  // directory is shown after them.
  std::vector<std::pair<host::HostPath, std::string>> Directories;
  uint64_t MaterialBytes = 0;  // the room its undo material would take
  std::string Map;             // BRDSHUFL.MAP as the import would write it
  // Per step, in pipeline order: "NAME : what changes", then any details.
  std::vector<std::vector<std::string>> Lines;
  std::vector<BoardSettingWarning> Warnings;
};

// The real path of `dir`, without a trailing separator, when it lies outside the QuickBBS
// directory of `inst`; nullopt when it lies inside it (or is it).
std::optional<std::string> OutsideQuickDir(const Installation& inst, const host::HostPath& dir);

// The closing lines of an import that name its message base, and the menu directory
// `menu_dir`, where either lies outside the QuickBBS directory of `inst`: a copy of an
// installation whose QUICKCFG.DAT still names the live BBS has renumbered the live files.
std::vector<std::string> OutsideDirectoryLines(const Installation& inst,
                                               const host::HostPath& menu_dir);

// Shows `facts`: the directories as real host paths, a mark before each that lies outside the
// QuickBBS directory of `inst`, then the start directory of `inst`, which a sysop may keep
// anywhere; the undo material and its room; the area map, each line of
// BRDSHUFL.MAP after a column that marks the areas keeping their number; the steps' lines; the
// warnings; and the closing line that nothing has been changed.
void ShowImportPreview(Console& console, const Installation& inst, const PreviewFacts& facts);

}  // namespace brdshufl
