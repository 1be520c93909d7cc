/*
 * Hands out the scripted keys in order, looking for a break before each, even once they have run
 * out.
 */
#include "host/keyboard.h"

#include "host/signals.h"

namespace brdshufl::host {

std::optional<uint8_t> ScriptedKeyboard::ReadKey() {
  CheckBreak();
  if (next_ >= keys_.size()) return std::nullopt;
  return static_cast<uint8_t>(keys_[next_++]);
}

}  // namespace brdshufl::host
