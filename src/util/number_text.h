// Conversion of number text as the installation's text files write it (area lists, menus).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brdshufl::util {

// Converts `text`: leading blanks are skipped, then an optional "+" or "-", then either decimal
// digits or "$" followed by hexadecimal digits of either case; nothing may follow the number.
// A decimal value beyond the 32-bit signed range fails; a hexadecimal text is taken as the
// 32-bit pattern it spells and fails when its value needs more than 32 bits.
// Returns nullopt when the text does not convert (also for an empty or all-blank text).
std::optional<int32_t> ParseNumberText(std::string_view text);

// The decimal text of `value` with no leading blanks or zeros.
std::string FormatDecimal(long value);

}  // namespace brdshufl::util
