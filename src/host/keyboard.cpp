/*
 * Reads single keys, from standard input or from a script. On a terminal the constructor saves the
 * original mode and turns echo off for the run; ReadKey() switches to key-at-a-time input and its
 * guard brings the run's mode back; Restore(), also called by the destructor, returns the original
 * mode.
 */
#include "host/keyboard.h"

#include <unistd.h>

#include <cerrno>

#include "host/signals.h"

namespace brdshufl::host {

StandardInputKeyboard::StandardInputKeyboard() {
  terminal_ = ::isatty(STDIN_FILENO) == 1;
  if (!terminal_ || ::tcgetattr(STDIN_FILENO, &original_) != 0) {
    terminal_ = false;
    return;
  }
  saved_ = true;
  run_mode_ = original_;
  run_mode_.c_lflag &= static_cast<tcflag_t>(~ECHO);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &run_mode_);
}

StandardInputKeyboard::~StandardInputKeyboard() { Restore(); }

void StandardInputKeyboard::Restore() {
  if (saved_) ::tcsetattr(STDIN_FILENO, TCSANOW, &original_);
}

std::optional<uint8_t> StandardInputKeyboard::ReadKey() {
  // One key at a time for the question, the run's mode again afterwards, however it returns.
  struct ModeGuard {
    bool active;
    const termios& run_mode;
    ~ModeGuard() {
      if (active) ::tcsetattr(STDIN_FILENO, TCSANOW, &run_mode);
    }
  } guard{terminal_, run_mode_};
  if (terminal_) {
    termios key_mode = run_mode_;
    key_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // read() blocks until one byte is there, with no timeout.
    key_mode.c_cc[VMIN] = 1;
    key_mode.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &key_mode);
  }
  for (;;) {
    WaitReadable(STDIN_FILENO);
    unsigned char key = 0;
    const ssize_t n = ::read(STDIN_FILENO, &key, 1);
    if (n == 1) return key;
    // A signal during read() is not the end of input: go back and wait again. A count of 0 or
    // another error ends it.
    if (n < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

std::optional<uint8_t> ScriptedKeyboard::ReadKey() {
  CheckBreak();
  if (next_ >= keys_.size()) return std::nullopt;
  return static_cast<uint8_t>(keys_[next_++]);
}

}  // namespace brdshufl::host
