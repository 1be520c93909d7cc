// The number-text conversion against a reading of its own by std::from_chars, and the texts
// of a converted value, decimal and hexadecimal, converted back.
#include "util/number_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "support/check.h"
#include "targets/targets.h"

namespace brdshufl::fuzz {
namespace {

// Blanks, an optional sign, decimal digits or "$" and hexadecimal digits, nothing after; a
// decimal magnitude up to 2^31 - 1 (2^31 with a minus), a hexadecimal one up to 32 bits, taken
// as the pattern it spells and negated in 32 bits.
std::optional<int32_t> ExpectedValue(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const bool hex = !text.empty() && text.front() == '$';
  if (hex) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, hex ? 16 : 10);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  const uint64_t limit = hex ? 0xFFFFFFFFu : 0x7FFFFFFFu + (negative ? 1u : 0u);
  if (magnitude > limit) return std::nullopt;
  uint32_t pattern = static_cast<uint32_t>(magnitude);
  if (negative) pattern = 0u - pattern;
  return static_cast<int32_t>(pattern);
}

std::string HexText(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "$%X", static_cast<unsigned>(static_cast<uint32_t>(value)));
  return text;
}

}  // namespace

void FuzzNumberText(Input input) {
  const std::string_view text = AsText(input);
  const std::optional<int32_t> value = util::ParseNumberText(text);
  FUZZ_CHECK(value == ExpectedValue(text));
  FUZZ_CHECK(util::ParseNumberText("  " + std::string(text)) == value);
  if (!value) return;
  FUZZ_CHECK(util::ParseNumberText(util::FormatDecimal(*value)) == value);
  FUZZ_CHECK(util::ParseNumberText(HexText(*value)) == value);
}

}  // namespace brdshufl::fuzz
