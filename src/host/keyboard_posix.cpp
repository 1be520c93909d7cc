#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/keyboard.h"
#include "host/signals.h"

namespace brdshufl::host {

struct StandardInputKeyboard::Modes {
  bool terminal = false;
  bool saved = false;
  termios original{};
  termios run_mode{};
};

StandardInputKeyboard::StandardInputKeyboard() : modes_(std::make_unique<Modes>()) {
  Modes& modes = *modes_;
  modes.terminal = ::isatty(STDIN_FILENO) == 1;
  if (!modes.terminal || ::tcgetattr(STDIN_FILENO, &modes.original) != 0) {
    modes.terminal = false;
    return;
  }
  modes.saved = true;
  modes.run_mode = modes.original;
  modes.run_mode.c_lflag &= static_cast<tcflag_t>(~ECHO);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &modes.run_mode);
}

StandardInputKeyboard::~StandardInputKeyboard() { Restore(); }

void StandardInputKeyboard::Restore() {
  if (modes_->saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &modes_->original);
}

std::optional<uint8_t> StandardInputKeyboard::ReadKey() {
  // One key at a time for the question, the run's mode again afterwards, however it returns.
  struct ModeGuard {
    bool active;
    const termios& run_mode;
    ~ModeGuard() {
      if (active) ::tcsetattr(STDIN_FILENO, TCSANOW, &run_mode);
    }
  } guard{modes_->terminal, modes_->run_mode};
  if (modes_->terminal) {
    termios key_mode = modes_->run_mode;
    key_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    key_mode.c_cc[VMIN] = 1;
    key_mode.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &key_mode);
  }
  for (;;) {
    WaitReadable(STDIN_FILENO);
    unsigned char key = 0;
    const ssize_t n = ::read(STDIN_FILENO, &key, 1);
    if (n == 1) return key;
    if (n < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

}  // namespace brdshufl::host
