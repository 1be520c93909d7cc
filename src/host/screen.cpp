#include "host/screen.h"

#include <string>

#include "host/native_console.h"

namespace brdshufl::host {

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

std::function<void(std::string_view)> StreamSink(int fd) {
  // The plain screen hands over whole rows, each as it is finished: written at once, a log
  // holds every finished row whatever ends the run.
  return [fd](std::string_view chunk) {
    if (!chunk.empty()) native::WriteToStream(fd, chunk);
  };
}

}  // namespace brdshufl::host
