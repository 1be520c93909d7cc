/*
 * Plays a text screen on a grid of cells, with rows and columns counted from 1 at the interface
 * and from 0 in the arrays. Write and NewLine move on through Advance, which alone scrolls. The
 * transcript is kept apart from the cells, so clearing or scrolling does not shorten it.
 */
#include "host/capture_screen.h"

#include <algorithm>

namespace brdshufl::host {

CaptureScreen::CaptureScreen() { ClearScreen(); }

void CaptureScreen::ClearScreen() {
  for (auto& line : cells_) line.fill(Cell{});
  column_ = 1;
  row_ = 1;
}

void CaptureScreen::ClearToEndOfLine() {
  for (int column = column_; column <= kColumns; ++column) At(column, row_) = Cell{};
}

void CaptureScreen::MoveTo(int column, int row) {
  column_ = std::clamp(column, 1, kColumns);
  row_ = std::clamp(row, 1, kRows);
}

void CaptureScreen::Write(std::string_view text) {
  transcript_ += text;
  for (const char c : text) {
    At(column_, row_) = Cell{c, colour_};
    // Wraps as soon as column 80 is filled, and the transcript gets no "\n" for it.
    if (++column_ > kColumns) Advance();
  }
}

void CaptureScreen::NewLine() {
  transcript_ += '\n';
  Advance();
}

void CaptureScreen::Advance() {
  column_ = 1;
  if (++row_ <= kRows) return;
  std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
  cells_.back().fill(Cell{});
  row_ = kRows;
}

void CaptureScreen::Bell() {
  ++bells_;
  transcript_ += '\a';
}

std::string CaptureScreen::RowText(int row) const {
  std::string text;
  for (const Cell& cell : cells_[static_cast<size_t>(row - 1)]) text += cell.Character;
  // In a blank row the search gives npos, and npos + 1 is 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

int CaptureScreen::RowStartingWith(std::string_view text) const {
  for (int row = 1; row <= kRows; ++row) {
    if (RowText(row).starts_with(text)) return row;
  }
  return 0;
}

uint8_t CaptureScreen::ColourAt(int column, int row) const {
  return cells_[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)].Colour;
}

}  // namespace brdshufl::host
