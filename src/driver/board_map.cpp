/*
 * Turns the result of an import into the text of the board map, reads such text back, reverses it,
 * and finds configured boards whose slots were dropped. BoardMapText and BoardMapLines must agree
 * on the format, in which a dropped board is known by having nothing after its second number;
 * ReverseBoardMapText relies on that split. BoardSettingWarnings only collects, and
 * ShowBoardSettingWarning prints one collected entry.
 */
#include "driver/board_map.h"

#include <algorithm>

#include "util/dos_text.h"

namespace brdshufl {

std::string BoardMapText(const AreaTables& tables,
                         const std::vector<AreaConfigRecord>& new_config) {
  std::string text;
  for (int k = 0; k < tables.BoardCount; ++k) {
    const AreaMapEntry& entry = tables.AreaMap[static_cast<size_t>(k)];
    text += std::to_string(entry.OldBoard) + " " + std::to_string(entry.NewBoard) + " ";
    // Entry k of AreaMap and record k of the new configuration describe the same area; at() throws
    // if `new_config` is shorter than BoardCount.
    text += new_config.at(static_cast<size_t>(k)).StoredName();
    text += util::kDosLineEnd;
  }
  for (const int16_t board : tables.DroppedBoards) {
    // A negative entry ends the list, so whatever lies behind it is not written.
    if (board < 0) break;
    text += std::to_string(board) + " 0";
    text += util::kDosLineEnd;
  }
  return text;
}

std::vector<BoardMapLine> BoardMapLines(std::string_view map) {
  std::vector<BoardMapLine> lines;
  size_t pos = 0;
  while (pos < map.size()) {
    size_t end = map.find(util::kDosLineEnd, pos);
    // A last line without a line end still counts; `pos` then passes the end of the map and stops
    // the loop.
    if (end == std::string_view::npos) end = map.size();
    const std::string_view line = map.substr(pos, end - pos);
    pos = end + util::kDosLineEnd.size();
    const size_t first = line.find(' ');
    if (first == std::string_view::npos) continue;
    // The minimum turns "not found" into the line's length. "12 3 General" splits into "12", "3"
    // and " General"; "17 0" into "17", "0" and an empty rest.
    const size_t second = std::min(line.find(' ', first + 1), line.size());
    // The four views point into the caller's map text, which must outlive the returned lines.
    lines.push_back({line, line.substr(0, first), line.substr(first + 1, second - first - 1),
                     line.substr(second)});
  }
  return lines;
}

std::string ReverseBoardMapText(std::string_view map) {
  std::string text;
  for (const BoardMapLine& line : BoardMapLines(map)) {
    if (line.Rest.empty()) continue;  // a dropped board: "OLD 0"
    text += line.NewNumber;
    text += ' ';
    text += line.OldNumber;
    // Rest still has its leading blank, so no separator is added here.
    text += line.Rest;
    text += util::kDosLineEnd;
  }
  return text;
}

std::vector<BoardSettingWarning> BoardSettingWarnings(
    const SystemConfigRecord& config, const AreaTables& tables,
    const std::vector<AreaConfigRecord>& new_config) {
  std::vector<BoardSettingWarning> warnings;
  const auto check = [&](std::string setting, int board) {
    // The lower bound keeps a negative setting from matching the negative end mark in
    // DroppedBoards.
    const bool dropped =
        board >= 1 && std::find(tables.DroppedBoards.begin(), tables.DroppedBoards.end(), board) !=
                          tables.DroppedBoards.end();
    if (!dropped) return;
    BoardSettingWarning warning{std::move(setting), board, {}};
    // After the import boards 1 to BoardCount hold areas, board n in record n - 1. With a
    // BoardCount of 198, board 5 gets the name in record 4, while board 199 keeps an empty name.
    if (board <= tables.BoardCount) {
      warning.AreaName = new_config.at(static_cast<size_t>(board - 1)).Name();
    }
    warnings.push_back(std::move(warning));
  };
  check("Netmail Board", config.BoardRef16());
  check("Forgotten Password Board", config.BoardRef8());
  return warnings;
}

void ShowBoardSettingWarning(Console& console, const BoardSettingWarning& warning) {
  const std::string board = std::to_string(warning.Board);
  console.SetColour(kWarningColour);
  console.Write("*WARNING*");
  console.SetColour(kTitleColour);
  // One row of the 80-column screen, the forgotten-password board's three digits included.
  console.WriteLine(" " + warning.Setting + " " + board + " Of QUICKCFG.DAT Names A Dropped Slot");
  console.SetColour(kNormalColour);
  if (warning.AreaName.empty()) {
    console.WriteLine("          Board " + board + " Now Holds No Area");
  } else {
    console.WriteLine("          Board " + board + " Is Now Area \"" + warning.AreaName + "\"");
  }
}

}  // namespace brdshufl
