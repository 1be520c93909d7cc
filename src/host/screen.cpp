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
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    locale = env(name);
    if (!locale.empty()) break;
  }
  for (char& c : locale) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
}

// Writes plain output to descriptor `fd` as it comes: the plain screen hands over whole rows,
// each when it is finished, so that a log holds every finished row whatever ends the run.
void WriteToFd(int fd, std::string_view chunk) {
  while (!chunk.empty()) {
    const ssize_t n = ::write(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the screen cannot fail the run
    chunk.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::unique_ptr<Screen> MakeStandardScreen(const EnvLookup& env) {
  const bool utf8 = LocaleIsUtf8(env);
  if (::isatty(STDOUT_FILENO) == 1 && env("TERM") != "dumb") {
    return std::make_unique<TerminalScreen>(STDOUT_FILENO, utf8, env("NO_COLOR").empty());
  }
  return std::make_unique<PlainScreen>(
      [](std::string_view chunk) { WriteToFd(STDOUT_FILENO, chunk); }, utf8);
}

}  // namespace brdshufl::host
