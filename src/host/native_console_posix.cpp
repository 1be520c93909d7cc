#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/native_console.h"

namespace brdshufl::host::native {

void WriteToTerminal(int fd, std::string_view bytes) { WriteToStream(fd, bytes); }

void WriteToStream(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the screen cannot fail the run
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool TerminalEndsLineAtLineFeed(int fd) {
  // The terminal turns a line feed into a line end itself unless its output processing is off.
  termios mode{};
  return ::tcgetattr(fd, &mode) == 0 && (mode.c_oflag & OPOST) != 0 && (mode.c_oflag & ONLCR) != 0;
}

}  // namespace brdshufl::host::native
