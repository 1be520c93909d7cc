#include <windows.h>
// After windows.h:
#include <io.h>

#include <algorithm>

#include "host/native_console.h"
#include "host/text_windows.h"

namespace brdshufl::host::native {

void WriteToTerminal(int fd, std::string_view bytes) {
  const auto console = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  const std::wstring wide = Wide(bytes);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(std::min<size_t>(rest.size(), 8192));
    if (!::WriteConsoleW(console, rest.data(), chunk, &n, nullptr) || n == 0) return;
    rest.remove_prefix(n);
  }
}

void WriteToStream(int fd, std::string_view bytes) {
  const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  while (!bytes.empty()) {
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1U << 20));
    if (!::WriteFile(file, bytes.data(), chunk, &n, nullptr) || n == 0) return;
    bytes.remove_prefix(n);
  }
}

// Every console takes CR LF; whether a line feed alone would do depends on its mode.
bool TerminalEndsLineAtLineFeed(int /*fd*/) { return false; }

}  // namespace brdshufl::host::native
