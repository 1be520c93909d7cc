// Lines of DOS text: each ends at a line feed, with an optional carriage return before it; a
// Ctrl-Z (code 26) ends the text; a last line without a line end still counts.
#pragma once

#include <cstddef>
#include <string_view>

namespace brdshufl::util {

inline constexpr char kEndOfText = '\x1a';
inline constexpr std::string_view kDosLineEnd = "\r\n";

// `text` up to its first Ctrl-Z.
std::string_view DosTextBody(std::string_view text);

// Sets `line` to the line of `body` (a text without Ctrl-Z) that starts at `pos`, without its
// line end, and moves `pos` past the line end. Returns false when `pos` is at the end.
bool NextDosLine(std::string_view body, size_t& pos, std::string_view& line);

}  // namespace brdshufl::util
