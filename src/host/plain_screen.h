// The text screen rendered as plain text, for a pipe, a file or a CI log: no escape sequences
// and no bells.
//
// The screen is kept as rows. A row reaches the output when the program has moved on from it:
// when it writes on another row or ends the row after it, clears the screen, or the run ends; so
// text updated in place (a progress line rewritten at a fixed position, a counter) appears once, as
// it stood last. A row that was cleared before it reached the output shows what it held before the
// clear. Rows come out in screen order; rows the screen shows blank between two written rows come
// out as empty lines. Before a key is read, Flush writes the pending rows and the question on the
// cursor's row, without its line end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/screen.h"

namespace brdshufl::host {

class PlainScreen : public Screen {
 public:
  using Sink = std::function<void(std::string_view)>;

  // Renders to `sink`, in UTF-8 when `utf8` is set.
  PlainScreen(Sink sink, bool utf8);

  void ClearScreen() override;
  void ClearToEndOfLine() override;
  void MoveTo(int column, int row) override;
  void SetColour(uint8_t) override {}
  void Write(std::string_view text) override;
  void NewLine() override;
  void Bell() override {}
  void SetCursorVisible(bool) override {}
  void Flush() override;
  void Finish() override;
  bool AtLineStart() const override { return column_ == 1; }
  bool KeepsLinesWhole() const override { return true; }

 private:
  struct Row {
    std::string Text;      // code page 437 text of the row
    std::string Cleared;   // what the row held before it was last cleared, not yet output
    bool Dirty = false;    // holds something not yet output
    bool Emitted = false;  // its current text has been output
    bool Touched = false;  // written or ended since the screen was last cleared
  };

  Row& Current() { return rows_[static_cast<size_t>(row_ - 1)]; }
  std::string Rendered(const Row& row) const;
  void EmitRow(int row);
  void EmitBlankRowsBefore(int row);
  void EmitDirtyRows(int except_row);
  void CloseOpenLine();
  void Scroll();

  Sink sink_;
  bool utf8_;
  std::vector<Row> rows_;
  int column_ = 1;
  int row_ = 1;
  int last_emitted_ = 0;   // the row output last since the screen was cleared
  int open_row_ = 0;       // the row output without its line end by Flush, 0 for none
  std::string open_text_;  // what Flush output of it
};

}  // namespace brdshufl::host
