// BRDSHUFL.MAP, which every import that completes leaves in the start directory for the BBS's
// other programs that name boards by number: a line "OLD NEW NAME" for each area in use, in
// the new order (the old board number, one blank, the new one, one blank, the name's bytes as
// MSGCFG.DAT holds them), then a line "OLD 0" for each board whose empty slot was dropped,
// ascending. DOS text: every line ends with CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/area_config.h"
#include "core/area_map.h"
#include "core/console.h"
#include "core/system_config.h"

namespace brdshufl {

// The map of an import: `tables` as the import built them, `new_config` the rebuilt MSGCFG.DAT.
std::string BoardMapText(const AreaTables& tables, const std::vector<AreaConfigRecord>& new_config);

// One line of a map as BoardMapText writes it, read back.
struct BoardMapLine {
  std::string_view Text;       // the whole line, without its line end
  std::string_view OldNumber;  // the first number
  std::string_view NewNumber;  // the second, "0" for a dropped board
  std::string_view Rest;       // " NAME" for an area, empty for a dropped board
};
// The lines of `map` that read as OLD NEW with or without a name.
std::vector<BoardMapLine> BoardMapLines(std::string_view map);

// The map back: a line "NEW OLD NAME" for each area line of `map` (a map as BoardMapText writes
// it), so that what applied the map can apply this one to undo it; the lines of dropped boards
// have no way back and are left out. Lines that do not read are passed over.
std::string ReverseBoardMapText(std::string_view map);

// A board setting of QUICKCFG.DAT that keeps the number of a slot the import drops, which after
// the import belongs to another area, or to none.
struct BoardSettingWarning {
  std::string Setting;  // "Netmail Board", "Forgotten Password Board"
  int Board = 0;
  std::string AreaName;  // the name of the area that now holds the number; empty for none
};

// The warnings for the netmail board (BoardRef16) and the forgotten-password board (BoardRef8)
// of `config`, as the import of `tables` leaves them.
std::vector<BoardSettingWarning> BoardSettingWarnings(
    const SystemConfigRecord& config, const AreaTables& tables,
    const std::vector<AreaConfigRecord>& new_config);

// Shows `warning`: the warning marker and the setting with its number in the title colour, then
// the area that now holds the number, or that none does.
void ShowBoardSettingWarning(Console& console, const BoardSettingWarning& warning);

}  // namespace brdshufl
