#include <windows.h>
// After windows.h:
#include <io.h>

#include <string>

#include "host/plain_screen.h"
#include "host/screen.h"
#include "host/terminal_screen.h"
#include "host/text_windows.h"
#include "util/cp437.h"

namespace brdshufl::host {
namespace {

constexpr int kStandardOutput = 1;

// Not in every version of the mingw-w64 headers.
constexpr DWORD kVirtualTerminalProcessing = 0x0004;

// A console that takes virtual-terminal sequences: the terminal rendering, the console's own
// output mode given back at the end.
class VirtualTerminalConsole : public TerminalScreen {
 public:
  VirtualTerminalConsole(HANDLE console, DWORD original_mode, bool colour)
      : TerminalScreen(kStandardOutput, /*utf8=*/true, colour),
        console_(console),
        original_mode_(original_mode) {}
  ~VirtualTerminalConsole() override {
    Flush();
    ::SetConsoleMode(console_, original_mode_);
  }
  VirtualTerminalConsole(const VirtualTerminalConsole&) = delete;
  VirtualTerminalConsole& operator=(const VirtualTerminalConsole&) = delete;

 private:
  HANDLE console_;
  DWORD original_mode_;
};

// A console without virtual-terminal sequences (before Windows 10): the console API places the
// cursor, sets the colours and clears; the text goes in as UTF-16. Rows and columns count from
// the top left corner of the console's window.
class ConsoleApiScreen : public Screen {
 public:
  ConsoleApiScreen(HANDLE console, bool colour) : console_(console), colour_(colour) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(console_, &info)) original_attributes_ = info.wAttributes;
    cursor_known_ = ::GetConsoleCursorInfo(console_, &original_cursor_) != 0;
  }

  void ClearScreen() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(console_, &info)) return;
    const SMALL_RECT window = info.srWindow;
    const auto width = static_cast<DWORD>(info.dwSize.X);
    for (SHORT row = window.Top; row <= window.Bottom; ++row) Fill({0, row}, width);
    ::SetConsoleCursorPosition(console_, {window.Left, window.Top});
    column_ = 1;
  }

  void ClearToEndOfLine() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(console_, &info)) return;
    const COORD at = info.dwCursorPosition;
    Fill(at, static_cast<DWORD>(info.dwSize.X - at.X));
  }

  void MoveTo(int column, int row) override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(console_, &info)) return;
    const auto x = static_cast<SHORT>(info.srWindow.Left + column - 1);
    const auto y = static_cast<SHORT>(info.srWindow.Top + row - 1);
    ::SetConsoleCursorPosition(console_, {x, y});
    column_ = column;
  }

  void SetColour(uint8_t colour) override {
    if (!colour_) return;
    // The PC's colour numbers are the console's; the console cannot blink.
    const auto attributes = static_cast<WORD>((original_attributes_ & 0xF0) | (colour & 15));
    ::SetConsoleTextAttribute(console_, attributes);
  }

  void Write(std::string_view text) override {
    if (text.empty()) return;
    Put(Wide(util::RenderCp437(text, /*utf8=*/true)));
    column_ += static_cast<int>(text.size());
  }

  void NewLine() override {
    Put(L"\r\n");
    column_ = 1;
  }

  void Bell() override { Put(L"\a"); }

  void SetCursorVisible(bool visible) override {
    CONSOLE_CURSOR_INFO cursor{};
    if (!::GetConsoleCursorInfo(console_, &cursor)) return;
    cursor.bVisible = visible ? TRUE : FALSE;
    // Shown again as an underline, the cursor of the PC's colour text mode.
    if (visible) cursor.dwSize = 25;
    ::SetConsoleCursorInfo(console_, &cursor);
  }

  // The console's own cursor, of the size it had before the run.
  void RestoreCursor() override {
    if (!cursor_known_) {
      SetCursorVisible(true);
      return;
    }
    CONSOLE_CURSOR_INFO cursor = original_cursor_;
    cursor.bVisible = TRUE;
    ::SetConsoleCursorInfo(console_, &cursor);
  }

  void Flush() override {}

  void Finish() override { ::SetConsoleTextAttribute(console_, original_attributes_); }

  bool AtLineStart() const override { return column_ == 1; }

 private:
  void Put(std::wstring_view text) {
    while (!text.empty()) {
      DWORD n = 0;
      if (!::WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) ||
          n == 0) {
        return;  // the screen cannot fail the run
      }
      text.remove_prefix(n);
    }
  }

  // Blanks `count` cells from `at` in the current colours.
  void Fill(COORD at, DWORD count) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const WORD attributes =
        ::GetConsoleScreenBufferInfo(console_, &info) ? info.wAttributes : original_attributes_;
    DWORD written = 0;
    ::FillConsoleOutputCharacterW(console_, L' ', count, at, &written);
    ::FillConsoleOutputAttribute(console_, attributes, count, at, &written);
  }

  HANDLE console_;
  bool colour_;
  WORD original_attributes_ = 0x07;
  CONSOLE_CURSOR_INFO original_cursor_{};
  bool cursor_known_ = false;
  int column_ = 1;
};

}  // namespace

std::unique_ptr<Screen> MakeStandardScreen(const EnvLookup& env) {
  const auto output = reinterpret_cast<HANDLE>(::_get_osfhandle(kStandardOutput));
  const bool colour = env("NO_COLOR").empty();
  DWORD mode = 0;
  if (output != INVALID_HANDLE_VALUE && ::GetConsoleMode(output, &mode)) {
    if (::SetConsoleMode(output, mode | kVirtualTerminalProcessing)) {
      return std::make_unique<VirtualTerminalConsole>(output, mode, colour);
    }
    return std::make_unique<ConsoleApiScreen>(output, colour);
  }
  // A file or a pipe: plain text, in UTF-8 when the locale says so, else the PC's own bytes.
  return std::make_unique<PlainScreen>(StreamSink(kStandardOutput), LocaleIsUtf8(env));
}

}  // namespace brdshufl::host
