// A text screen of 80 columns and 25 rows held in memory, for tests: each cell keeps its
// character and colour; text wraps at column 80 and the screen scrolls past row 25, as on the
// PC. It also counts bells and keeps the cursor's visibility and everything written, in order.
#pragma once

#include <array>
#include <string>

#include "host/screen.h"

namespace brdshufl::host {

class CaptureScreen : public Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  CaptureScreen();

  void ClearScreen() override;
  void ClearToEndOfLine() override;
  void MoveTo(int column, int row) override;
  void SetColour(uint8_t colour) override { colour_ = colour; }
  void Write(std::string_view text) override;
  void NewLine() override;
  void Bell() override;
  void SetCursorVisible(bool visible) override { cursor_visible_ = visible; }
  void Flush() override { ++flushes_; }
  void Finish() override { finished_ = true; }
  bool AtLineStart() const override { return column_ == 1; }

  // The text of `row`, without trailing blanks.
  std::string RowText(int row) const;
  // The first row whose text starts with `text`, or 0 when none does.
  int RowStartingWith(std::string_view text) const;
  uint8_t ColourAt(int column, int row) const;
  int column() const { return column_; }
  int row() const { return row_; }
  uint8_t colour() const { return colour_; }
  int bells() const { return bells_; }
  int flushes() const { return flushes_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool finished() const { return finished_; }
  // Everything written, with "\n" for each line end and "\a" for each bell.
  const std::string& transcript() const { return transcript_; }

 private:
  struct Cell {
    char Character = ' ';
    uint8_t Colour = 7;
  };
  using Line = std::array<Cell, kColumns>;

  Cell& At(int column, int row) {
    return cells_[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
  }
  void Advance();

  std::array<Line, kRows> cells_{};
  int column_ = 1;
  int row_ = 1;
  uint8_t colour_ = 7;
  int bells_ = 0;
  int flushes_ = 0;
  bool cursor_visible_ = true;
  bool finished_ = false;
  std::string transcript_;
};

}  // namespace brdshufl::host
