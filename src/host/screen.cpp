#include "host/screen.h"

#include <string>

#include "host/native_console.h"

namespace brdshufl::host {
namespace {

// Buffers plain output for descriptor `fd`; an empty chunk writes out what is buffered.
class StreamBuffer {
 public:
  explicit StreamBuffer(int fd) : fd_(fd) {}
  void operator()(std::string_view chunk) {
    buffer_ += chunk;
    if (!chunk.empty() && buffer_.size() < 8192) return;
    native::WriteToStream(fd_, buffer_);
    buffer_.clear();
  }

 private:
  int fd_;
  std::string buffer_;
};

}  // namespace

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

std::function<void(std::string_view)> StreamSink(int fd) {
  auto buffer = std::make_shared<StreamBuffer>(fd);
  return [buffer](std::string_view chunk) { (*buffer)(chunk); };
}

}  // namespace brdshufl::host
