// The text screen rendered on a terminal with ANSI/VT sequences.
#pragma once

#include <chrono>
#include <string>

#include "host/screen.h"

namespace brdshufl::host {

class TerminalScreen : public Screen {
 public:
  // Renders on descriptor `fd`; `utf8` selects UTF-8 glyphs, `colour` the colour sequences.
  TerminalScreen(int fd, bool utf8, bool colour);
  ~TerminalScreen() override;

  void ClearScreen() override;
  void ClearToEndOfLine() override;
  void MoveTo(int column, int row) override;
  void SetColour(uint8_t colour) override;
  void Write(std::string_view text) override;
  void NewLine() override;
  void Bell() override;
  void SetCursorVisible(bool visible) override;
  void RestoreCursor() override;
  void Flush() override;
  void Finish() override;
  bool AtLineStart() const override { return column_ == 1; }

 private:
  void Emit(std::string_view bytes);

  int fd_;
  bool utf8_;
  bool colour_;
  std::string pending_;
  std::chrono::steady_clock::time_point last_flush_;
  int column_ = 1;
  int colour_value_ = -1;   // the colour the terminal was last set to
  bool shape_set_ = false;  // the cursor was given the underline shape
  std::string_view line_end_ = "\r\n";
};

}  // namespace brdshufl::host
