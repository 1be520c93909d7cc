/*
 * Reads variables and finds installed files through the wide Windows API, taking names in as
 * UTF-16 and giving results back as UTF-8. A failure in either lookup comes back as an empty
 * string.
 */
#include <windows.h>

#include <string>

#include "host/environment.h"
#include "host/text_windows.h"

namespace brdshufl::host {

EnvLookup ProcessEnvironment() {
  // Asked in UTF-16, so that a value outside the ANSI code page arrives whole, as UTF-8.
  return [](std::string_view name) -> std::string {
    const std::wstring wide_name = Wide(name);
    const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) return "";
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    // The first call's size counts the terminating null, this length does not; a length of `size`
    // or more means the value grew between the two calls.
    if (length == 0 || length >= size) return "";
    value.resize(length);
    return Utf8(value);
  };
}

std::string FileUnderProgramPrefix(std::string_view path) {
  std::wstring file(32768, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
  if (n == 0 || n >= file.size()) return {};
  file.resize(n);
  if (path.starts_with('/') || (path.size() > 1 && path[1] == ':')) {
    file = Wide(path);
  } else {
    // Cuts the file name, then its directory: C:\App\bin\tool.exe becomes C:\App\bin, then C:\App.
    for (int level = 0; level < 2; ++level) {
      const size_t slash = file.find_last_of(L"\\/");
      if (slash == std::wstring::npos) return {};
      file.resize(slash);
    }
    file += L'\\';
    file += Wide(path);
  }
  for (wchar_t& c : file) {
    if (c == L'/') c = L'\\';
  }
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {};
  }
  return Utf8(file);
}

}  // namespace brdshufl::host
