#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/environment.h"

namespace brdshufl::host {
namespace {

// The directory above the one of the running executable, without a trailing "/" (so empty for
// the root); nullopt when the executable cannot be told.
std::optional<std::string> ProgramPrefix() {
  std::string exe(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0 || static_cast<size_t>(n) >= exe.size()) return std::nullopt;
  exe.resize(static_cast<size_t>(n));
  for (int level = 0; level < 2; ++level) {
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    exe.resize(slash);
  }
  return exe;
}

}  // namespace

EnvLookup ProcessEnvironment() {
  return [](std::string_view name) -> std::string {
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? value : "";
  };
}

std::string FileUnderProgramPrefix(std::string_view path) {
  std::string file(path);
  if (!path.starts_with('/')) {
    const std::optional<std::string> prefix = ProgramPrefix();
    if (!prefix) return {};
    file = *prefix + "/" + file;
  }
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return file;
}

}  // namespace brdshufl::host
