/*
 * Chooses the screen for standard output from isatty and from variables looked up through `env`. A
 * terminal gets a TerminalScreen on the descriptor itself. Otherwise a PlainScreen sends its
 * chunks to an FdSink, which gathers them into larger writes.
 */
#include "host/screen.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/plain_screen.h"
#include "host/terminal_screen.h"

namespace brdshufl::host {
namespace {

bool LocaleIsUtf8(const EnvLookup& env) {
  std::string locale;
  // The first variable that is not empty decides alone: LC_ALL=C with LANG=en_US.UTF-8 gives
  // false.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    locale = env(name);
    if (!locale.empty()) break;
  }
  for (char& c : locale) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
}

// Buffers plain output for descriptor `fd`; an empty chunk writes out what is buffered.
class FdSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void operator()(std::string_view chunk) {
    buffer_ += chunk;
    if (!chunk.empty() && buffer_.size() < 8192) return;
    std::string_view rest = buffer_;
    while (!rest.empty()) {
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the screen cannot fail the run
      rest.remove_prefix(static_cast<size_t>(n));
    }
    // Cleared after a failed write too, so bytes that could not be written are dropped, not
    // repeated.
    buffer_.clear();
  }

 private:
  int fd_;
  std::string buffer_;
};

}  // namespace

std::unique_ptr<Screen> MakeStandardScreen(const EnvLookup& env) {
  const bool utf8 = LocaleIsUtf8(env);
  if (::isatty(STDOUT_FILENO) == 1 && env("TERM") != "dumb") {
    return std::make_unique<TerminalScreen>(STDOUT_FILENO, utf8, env("NO_COLOR").empty());
  }
  // Copies of the callback share one buffer through this pointer.
  auto sink = std::make_shared<FdSink>(STDOUT_FILENO);
  return std::make_unique<PlainScreen>([sink](std::string_view chunk) { (*sink)(chunk); }, utf8);
}

}  // namespace brdshufl::host
