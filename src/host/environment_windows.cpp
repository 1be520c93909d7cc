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
    if (length == 0 || length >= size) return "";
    value.resize(length);
    return Utf8(value);
  };
}

}  // namespace brdshufl::host
