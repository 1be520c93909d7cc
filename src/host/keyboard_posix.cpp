/*
 * Reads single keys from standard input and manages the terminal mode around them. The constructor
 * saves the mode it finds and turns echo off; ReadKey changes it further for one key and then
 * returns to the run's mode; Restore, which the destructor calls too, brings back the saved one. A
 * pipe or file goes through the same read loop with no mode set.
 */
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/keyboard.h"
#include "host/signals.h"

namespace brdshufl::host {

struct StandardInputKeyboard::Modes {
  bool Terminal = false;
  bool Saved = false;
  termios Original{};
  termios RunMode{};
};

StandardInputKeyboard::StandardInputKeyboard() : modes_(std::make_unique<Modes>()) {
  Modes& modes = *modes_;
  modes.Terminal = ::isatty(STDIN_FILENO) == 1;
  // A terminal whose mode cannot be read is treated like a pipe, since there would be nothing to
  // restore.
  if (!modes.Terminal || ::tcgetattr(STDIN_FILENO, &modes.Original) != 0) {
    modes.Terminal = false;
    return;
  }
  modes.Saved = true;
  modes.RunMode = modes.Original;
  modes.RunMode.c_lflag &= static_cast<tcflag_t>(~ECHO);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &modes.RunMode);
}

StandardInputKeyboard::~StandardInputKeyboard() { Restore(); }

void StandardInputKeyboard::Restore() {
  // Saved stays set, so after an explicit call the destructor applies the original mode once more.
  if (modes_->Saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &modes_->Original);
}

std::optional<uint8_t> StandardInputKeyboard::ReadKey() {
  // One key at a time for the question, the run's mode again afterwards, however it returns.
  struct ModeGuard {
    bool Active;
    const termios& RunMode;
    ~ModeGuard() {
      if (Active) ::tcsetattr(STDIN_FILENO, TCSANOW, &RunMode);
    }
  } guard{modes_->Terminal, modes_->RunMode};
  if (modes_->Terminal) {
    termios key_mode = modes_->RunMode;
    key_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // Without ICANON these two make read wait for one byte, with no time limit.
    key_mode.c_cc[VMIN] = 1;
    key_mode.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &key_mode);
  }
  for (;;) {
    WaitReadable(STDIN_FILENO);
    unsigned char key = 0;
    const ssize_t n = ::read(STDIN_FILENO, &key, 1);
    if (n == 1) return key;
    // An interrupted read starts again with the wait. End of input and any other error both give
    // nullopt.
    if (n < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

}  // namespace brdshufl::host
