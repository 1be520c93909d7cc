// Text between the program's UTF-8 strings and the UTF-16 of the Windows API.
#pragma once

#include <string>
#include <string_view>

namespace brdshufl::host {

// `text` (UTF-8) as UTF-16; a byte that is not UTF-8 becomes U+FFFD.
std::wstring Wide(std::string_view text);

// The host path `path` ("/" separators) as the Windows API takes it: UTF-16 with "\" separators.
std::wstring WidePath(std::string_view path);

// `text` (UTF-16) as UTF-8.
std::string Utf8(std::wstring_view text);

}  // namespace brdshufl::host
