// Code page 437, the PC character set in which the installation's names and texts are stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brdshufl::util {

// `text` as it looks on the PC screen: in UTF-8 when `utf8` is set, each byte as the glyph the PC
// text screen shows for it (code 0 as a blank, codes 1 to 31 and 127 as their PC glyphs, for
// example 22 as "▬" and 16 as "►"); otherwise in printable
// ASCII, with code 22 as "-", code 16 as ">" and every other byte outside 32 to 126 as "?".
// The result never holds a control character.
std::string RenderCp437(std::string_view text, bool utf8);

// The code page 437 text that `text`, read as UTF-8, spells: ASCII bytes as they are, every
// other character as the code whose PC glyph it is (as RenderCp437 shows it). nullopt when
// `text` holds a byte sequence that is not such a glyph (a character code page 437 lacks, or
// bytes that are not UTF-8).
std::optional<std::string> Cp437FromUtf8(std::string_view text);

}  // namespace brdshufl::util
