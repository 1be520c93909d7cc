// The host system's own calls for the terminal screen: one implementation per system
// (native_console_posix.cpp, native_console_windows.cpp).
#pragma once

#include <string_view>

namespace brdshufl::host::native {

// Writes all of `bytes` (text in the terminal's encoding and VT sequences) to the terminal
// `fd`; on Windows UTF-8 text reaches the console as UTF-16. A failure is ignored: the screen
// cannot fail the run.
void WriteToTerminal(int fd, std::string_view bytes);

// Writes all of `bytes` as they are to the file or pipe `fd`. A failure is ignored, as above.
void WriteToStream(int fd, std::string_view bytes);

// Whether the terminal `fd` turns a line feed into a line end by itself.
bool TerminalEndsLineAtLineFeed(int fd);

}  // namespace brdshufl::host::native
