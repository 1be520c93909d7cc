/*
 * Reads a signed decimal or "$" hexadecimal number in one pass from left to right, giving up at
 * the first character that does not fit, and formats numbers as decimal text.
 */
#include "util/number_text.h"

#include <limits>

namespace brdshufl::util {
namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<int32_t> ParseNumberText(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const bool hex = pos < text.size() && text[pos] == '$';
  if (hex) ++pos;
  // Catches empty and blank texts, and a sign or "$" without digits.
  if (pos == text.size()) return std::nullopt;

  const uint64_t base = hex ? 16 : 10;
  // A minus sign raises the decimal limit by one, so -2147483648 converts and 2147483648 does not.
  const uint64_t limit =
      hex ? 0xFFFFFFFFull : static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) + negative;
  uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const int digit = HexDigitValue(text[pos]);
    if (digit < 0 || static_cast<uint64_t>(digit) >= base) return std::nullopt;
    value = value * base + static_cast<uint64_t>(digit);
    // Checked after each digit, so `value` stays within 32 bits and the next multiplication cannot
    // overflow 64.
    if (value > limit) return std::nullopt;
  }
  // A hexadecimal text is a bit pattern ($FFFFFFFF is -1); the result wraps to 32 bits.
  int64_t result =
      hex ? static_cast<int32_t>(static_cast<uint32_t>(value)) : static_cast<int64_t>(value);
  if (negative) result = -result;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(result) & 0xFFFFFFFFu));
}

std::string FormatDecimal(long value) { return std::to_string(value); }

}  // namespace brdshufl::util
