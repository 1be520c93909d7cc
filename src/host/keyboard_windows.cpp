#include <windows.h>

#include "host/keyboard.h"
#include "host/signals.h"

namespace brdshufl::host {

struct StandardInputKeyboard::Modes {
  HANDLE input = INVALID_HANDLE_VALUE;
  bool console = false;
  DWORD original = 0;
};

StandardInputKeyboard::StandardInputKeyboard() : modes_(std::make_unique<Modes>()) {
  modes_->input = ::GetStdHandle(STD_INPUT_HANDLE);
  modes_->console = ::GetConsoleMode(modes_->input, &modes_->original) != 0;
}

StandardInputKeyboard::~StandardInputKeyboard() { Restore(); }

void StandardInputKeyboard::Restore() {
  if (modes_->console) ::SetConsoleMode(modes_->input, modes_->original);
}

namespace {

// The byte of a typed character: ASCII as it is, anything else as a key the question ignores.
uint8_t KeyByte(wchar_t c) { return c < 128 ? static_cast<uint8_t>(c) : uint8_t{0xFF}; }

// The next key pressed at the console, without echo; nullopt when the console input fails.
std::optional<uint8_t> ReadConsoleKey(HANDLE input) {
  for (;;) {
    WaitReadable(0);
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!::ReadConsoleInputW(input, &record, 1, &count)) return std::nullopt;
    if (count == 0 || record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (key.bKeyDown && key.uChar.UnicodeChar != 0) return KeyByte(key.uChar.UnicodeChar);
  }
}

}  // namespace

std::optional<uint8_t> StandardInputKeyboard::ReadKey() {
  if (modes_->console) {
    // One key at a time, not echoed, not waiting for Enter; the console's mode again afterwards.
    const DWORD key_mode =
        modes_->original & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    ::SetConsoleMode(modes_->input, key_mode);
    const std::optional<uint8_t> key = ReadConsoleKey(modes_->input);
    ::SetConsoleMode(modes_->input, modes_->original);
    return key;
  }
  WaitReadable(0);
  uint8_t key = 0;
  DWORD n = 0;
  if (!::ReadFile(modes_->input, &key, 1, &n, nullptr) || n != 1) return std::nullopt;
  return key;
}

}  // namespace brdshufl::host
