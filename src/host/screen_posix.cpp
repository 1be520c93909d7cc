/*
 * Chooses between a terminal rendering and plain text by what descriptor 1 is and by the
 * environment; one UTF-8 decision serves both.
 */
#include <unistd.h>

#include "host/plain_screen.h"
#include "host/screen.h"
#include "host/terminal_screen.h"

namespace brdshufl::host {

std::unique_ptr<Screen> MakeStandardScreen(const EnvLookup& env) {
  const bool utf8 = LocaleIsUtf8(env);
  if (::isatty(STDOUT_FILENO) == 1 && env("TERM") != "dumb") {
    return std::make_unique<TerminalScreen>(STDOUT_FILENO, utf8, env("NO_COLOR").empty());
  }
  return std::make_unique<PlainScreen>(StreamSink(STDOUT_FILENO), utf8);
}

}  // namespace brdshufl::host
