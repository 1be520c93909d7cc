// The text screen of the PC as the program drives it: rows and columns counted from 1, row 1 at
// the top, a current colour (PC colour 0 to 15, plus 128 for blinking), and text in code page
// 437. Implementations render it on a terminal, as plain text, or into a grid for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "host/path.h"

namespace brdshufl::host {

class Screen {
 public:
  virtual ~Screen() = default;

  // Clears the screen; the cursor goes to column 1, row 1.
  virtual void ClearScreen() = 0;
  // Clears from the cursor to the end of its row; the cursor stays.
  virtual void ClearToEndOfLine() = 0;
  virtual void MoveTo(int column, int row) = 0;
  virtual void SetColour(uint8_t colour) = 0;
  // Writes code page 437 text at the cursor, which moves past it.
  virtual void Write(std::string_view text) = 0;
  // Moves the cursor to column 1 of the next row.
  virtual void NewLine() = 0;
  // Sounds the bell.
  virtual void Bell() = 0;
  // Hides the cursor, or shows it with the underline shape of the PC while the program waits
  // for a key.
  virtual void SetCursorVisible(bool visible) = 0;
  // Shows the cursor at the end of the run, in the terminal's own default shape.
  virtual void RestoreCursor() { SetCursorVisible(true); }
  // Brings everything written so far to the output, as before a key is read.
  virtual void Flush() = 0;
  // The run ends: everything reaches the output and the text attributes are reset.
  virtual void Finish() = 0;
  // True when the cursor stands in column 1.
  virtual bool AtLineStart() const = 0;
  // True when each line is shown whole, however long (plain output), so that there is nothing
  // to wrap; false for a screen of 80 columns.
  virtual bool KeepsLinesWhole() const { return false; }
};

// The screen for standard output: a terminal rendering when standard output is a terminal and
// TERM is not "dumb" (without colour when NO_COLOR is set and not empty), plain text otherwise.
// Text is shown in UTF-8 when the locale (LC_ALL, LC_CTYPE, LANG) is UTF-8.
// On Windows a console is rendered with virtual-terminal sequences where it takes them and with
// the console API otherwise, its text always in UTF-16.
std::unique_ptr<Screen> MakeStandardScreen(const EnvLookup& env);

// Whether the locale that `env` names (LC_ALL, LC_CTYPE, LANG, the first one set) is UTF-8.
bool LocaleIsUtf8(const EnvLookup& env);

// Writes what it is given to descriptor `fd` as it is, at once. Failures are ignored: the screen
// cannot fail the run.
std::function<void(std::string_view)> StreamSink(int fd);

}  // namespace brdshufl::host
