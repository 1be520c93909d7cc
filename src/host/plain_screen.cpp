/*
 * Turns cursor-addressed screen output into lines for a sink. Write first sends the dirty rows
 * other than the cursor's, then edits the current row and marks it dirty, so that row can be
 * overwritten in place until the program moves on. EmitRow and Flush share open_row_ and
 * open_text_, the line sent without its end, and last_emitted_, from which skipped rows are
 * counted. ClearScreen and Finish send pending rows before closing the open line, so a flushed row
 * can still be completed.
 */
#include "host/plain_screen.h"

#include <algorithm>

#include "util/cp437.h"

namespace brdshufl::host {
namespace {

constexpr int kRows = 25;

std::string_view TrimRight(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

PlainScreen::PlainScreen(Sink sink, bool utf8)
    : sink_(std::move(sink)), utf8_(utf8), rows_(kRows) {}

std::string PlainScreen::Rendered(const Row& row) const {
  const std::string_view text = TrimRight(row.Text);
  return util::RenderCp437(text.empty() ? TrimRight(row.Cleared) : text, utf8_);
}

void PlainScreen::EmitRow(int row) {
  Row& r = rows_[static_cast<size_t>(row - 1)];
  const std::string text = Rendered(r);
  if (open_row_ == row) {
    // Only what follows the flushed text is sent: after "Continue (Y/N)?" a row reading "Continue
    // (Y/N)? Y" adds " Y" and the line end.
    if (text.starts_with(open_text_)) {
      sink_(text.substr(open_text_.size()) + "\n");
    } else {
      sink_("\n" + text + "\n");
    }
    open_row_ = 0;
  } else {
    CloseOpenLine();
    EmitBlankRowsBefore(row);
    sink_(text + "\n");
  }
  r.Dirty = false;
  r.Emitted = true;
  r.Touched = true;
  r.Cleared.clear();
  last_emitted_ = row;
}

void PlainScreen::EmitBlankRowsBefore(int row) {
  for (int blank = last_emitted_ + 1; blank < row; ++blank) {
    // A touched row has a line of its own and needs no blank one. For a row at or above
    // last_emitted_ the loop does not run.
    if (!rows_[static_cast<size_t>(blank - 1)].Touched) sink_("\n");
  }
}

void PlainScreen::EmitDirtyRows(int except_row) {
  for (int row = 1; row <= kRows; ++row) {
    if (row != except_row && rows_[static_cast<size_t>(row - 1)].Dirty) EmitRow(row);
  }
}

void PlainScreen::CloseOpenLine() {
  if (open_row_ == 0) return;
  sink_("\n");
  open_row_ = 0;
}

void PlainScreen::Scroll() {
  if (open_row_ == 1) CloseOpenLine();
  if (rows_.front().Dirty) EmitRow(1);
  rows_.erase(rows_.begin());
  rows_.emplace_back();
  row_ = kRows;
  // The number follows its row up: row 24, output last, is now row 23, so the new row 24 gets no
  // blank line before it.
  last_emitted_ = std::max(0, last_emitted_ - 1);
  if (open_row_ > 0) --open_row_;
}

void PlainScreen::ClearScreen() {
  EmitDirtyRows(0);
  CloseOpenLine();
  rows_.assign(kRows, Row{});
  column_ = 1;
  row_ = 1;
  last_emitted_ = 0;
}

void PlainScreen::ClearToEndOfLine() {
  Row& r = Current();
  const size_t at = static_cast<size_t>(column_ - 1);
  if (r.Text.size() <= at) return;
  if (TrimRight(std::string_view(r.Text).substr(at)).empty()) {
    r.Text.resize(at);
    return;
  }
  // What the row showed is gone: while not yet output it is kept to be output in its place;
  // once output, the row holds something new, its cleared state.
  if (r.Dirty) r.Cleared = r.Text;
  r.Emitted = false;
  r.Text.resize(at);
}

void PlainScreen::MoveTo(int column, int row) {
  column_ = std::max(1, column);
  row_ = std::clamp(row, 1, kRows);
}

void PlainScreen::Write(std::string_view text) {
  if (text.empty()) return;
  EmitDirtyRows(row_);
  Row& r = Current();
  const size_t at = static_cast<size_t>(column_ - 1);
  if (r.Text.size() < at) r.Text.resize(at, ' ');
  // Overwrites what lies under the text and appends the rest: "XYZ" at column 2 of "abc" replaces
  // two characters and gives "aXYZ".
  r.Text.replace(at, std::min(text.size(), r.Text.size() - at), text);
  column_ += static_cast<int>(text.size());
  r.Dirty = true;
  r.Touched = true;
  r.Emitted = false;
}

void PlainScreen::NewLine() {
  // The rows the program has moved on from go out now, before the run goes on to work
  // without writing; the row ended here may still be written over in place, as a counter in
  // its step line is.
  EmitDirtyRows(row_);
  Row& r = Current();
  // A row already output and unchanged is not marked again, or ending it twice would print it
  // twice.
  if (!r.Emitted) {
    r.Dirty = true;
    r.Touched = true;
  }
  column_ = 1;
  if (++row_ > kRows) Scroll();
}

void PlainScreen::Flush() {
  EmitDirtyRows(row_);
  Row& r = Current();
  // A row of blanks alone stays dirty here and goes out later as an ended line.
  if (r.Dirty && !TrimRight(r.Text).empty()) {
    const std::string text = Rendered(r);
    if (open_row_ == row_) {
      sink_(text.starts_with(open_text_) ? text.substr(open_text_.size()) : "\n" + text);
    } else {
      CloseOpenLine();
      EmitBlankRowsBefore(row_);
      sink_(text);
    }
    open_row_ = row_;
    open_text_ = text;
    r.Dirty = false;
    r.Emitted = true;
    last_emitted_ = row_;
  }
  sink_({});
}

void PlainScreen::Finish() {
  EmitDirtyRows(0);
  CloseOpenLine();
  sink_({});
}

}  // namespace brdshufl::host
