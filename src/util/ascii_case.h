// Letter case as DOS stores names: only the ASCII letters a-z change; every other byte, code
// page 437 letters included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace brdshufl::util {

// `text` with a-z turned into A-Z.
inline std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace brdshufl::util
