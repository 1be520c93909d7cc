/*
 * Lays text out on the screen in lines and colours and passes keys back from the keyboard. With
 * wrapping on, Write gathers a line that starts in column 1 as coloured pieces, and WriteLine has
 * WriteGathered break it up and send it to the screen. Whatever moves the cursor, waits for a key
 * or ends the run writes the gathered pieces first, so that output keeps its order. Flags remember
 * whether only the banner is showing and whether the cursor was hidden.
 */
#include "core/console.h"

#include <algorithm>
#include <string>
#include <utility>

namespace brdshufl {
namespace {

constexpr size_t kScreenColumns = 80;
constexpr std::string_view kContinuationIndent = "  ";

// Where each line of `text` starts and ends when it is wrapped at blanks to the screen's
// columns: the first line has all of them, each further one the room after the indent.
std::vector<std::pair<size_t, size_t>> WrappedLines(const std::string& text) {
  std::vector<std::pair<size_t, size_t>> lines;
  size_t pos = 0;
  size_t room = kScreenColumns;
  // More text than room means text[pos + room] exists, so the search below can start there.
  while (text.size() - pos > room) {
    // The last blank within the room (or just after it) that follows some text of the line.
    size_t cut = std::string::npos;
    const size_t first_word = text.find_first_not_of(' ', pos);
    // Starting one past the room lets a line fill all 80 columns when a blank follows at offset
    // 80. Blanks before the first word are no place to cut, as that would leave an empty line.
    for (size_t b = pos + room; b > first_word; --b) {
      if (text[b] == ' ') {
        cut = b;
        break;
      }
    }
    size_t end = cut == std::string::npos ? pos + room : cut;
    size_t next = end;
    while (end > pos && text[end - 1] == ' ') --end;
    while (next < text.size() && text[next] == ' ') ++next;
    lines.emplace_back(pos, end);
    pos = next;
    room = kScreenColumns - kContinuationIndent.size();
  }
  // Trailing blanks may have used up the text, which needs no further line; an empty text still
  // gets one.
  if (pos < text.size() || lines.empty()) lines.emplace_back(pos, text.size());
  return lines;
}

}  // namespace

Console::Console(host::Screen& screen, host::Keyboard& keyboard)
    : screen_(screen), keyboard_(keyboard) {}

void Console::ClearScreen() {
  WriteGathered(false);
  line_text_.clear();
  banner_only_ = false;
  screen_.ClearScreen();
}

void Console::ClearToEndOfLine() {
  WriteGathered(false);
  banner_only_ = false;
  screen_.ClearToEndOfLine();
}

void Console::MoveTo(int column, int row) {
  // Written before the move, or the gathered text would appear at the new position.
  WriteGathered(false);
  line_text_.clear();
  banner_only_ = false;
  screen_.MoveTo(column, row);
}

void Console::SetColour(uint8_t colour) {
  colour_ = colour;
  // While a line is gathered the colour is only noted; WriteRange sets it when the piece is
  // written.
  if (!Gathering()) screen_.SetColour(colour);
}

void Console::Write(std::string_view text) {
  if (text.empty()) return;
  banner_only_ = false;
  line_text_ += text;
  const bool wraps = wrapping_ && !screen_.KeepsLinesWhole();
  // Only a line begun in column 1 is gathered; once begun, later writes join it whatever the
  // screen's position.
  if (Gathering() || (wraps && screen_.AtLineStart())) {
    if (!line_.empty() && line_.back().Colour == colour_) {
      line_.back().Text += text;
    } else {
      line_.push_back({colour_, std::string(text)});
    }
    return;
  }
  screen_.Write(text);
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  // Judged on the whole line, including what earlier Write calls put there, and so before
  // line_text_ is cleared.
  said_nothing_changed_ = std::string_view(line_text_).ends_with(kNothingChangedLine);
  line_text_.clear();
  WriteGathered(true);
  // Write returns early on empty text, so an empty line has to clear the flag here.
  banner_only_ = false;
  screen_.NewLine();
}

void Console::SetWrapping(bool on) {
  WriteGathered(false);
  wrapping_ = on;
}

void Console::WriteGathered(bool ended) {
  if (!Gathering()) return;
  std::string text;
  for (const Piece& piece : line_) text += piece.Text;
  const auto lines =
      ended ? WrappedLines(text) : std::vector<std::pair<size_t, size_t>>{{0, text.size()}};
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      screen_.NewLine();
      screen_.Write(kContinuationIndent);
    }
    WriteRange(text, lines[i].first, lines[i].second);
  }
  line_.clear();
  // The pieces left their own colours on the screen; the colour set last applies to what follows.
  screen_.SetColour(colour_);
}

// The gathered text from `from` to `to`, each part in the colour of its piece.
void Console::WriteRange(const std::string& text, size_t from, size_t to) {
  size_t start = 0;
  for (const Piece& piece : line_) {
    const size_t end = start + piece.Text.size();
    // The overlap of piece and range: with pieces 0-23 and 23-107 and the range 0-80, the parts
    // written are 0-23 and 23-80.
    const size_t a = std::max(from, start);
    const size_t b = std::min(to, end);
    if (a < b) {
      screen_.SetColour(piece.Colour);
      screen_.Write(std::string_view(text).substr(a, b - a));
    }
    start = end;
  }
}

void Console::WriteNumber(long value) { Write(std::to_string(value)); }

void Console::WriteStep(std::string_view text) {
  Write(std::string_view(&kStepMarker, 1));
  WriteLine(text);
}

void Console::WriteBell() { screen_.Bell(); }

void Console::WriteAreaReport(std::string_view name, std::string_view text) {
  SetColour(kTitleColour);
  Write("Area: ");
  SetColour(kQuestionColour);
  Write(std::string(1, kQuoteMark) + std::string(name) + kQuoteMark);
  SetColour(kTitleColour);
  WriteLine(text);
}

void Console::ShowBanner() {
  if (!banner_only_) {
    ClearScreen();
    WriteLine();
    SetColour(kTitleColour);
    WriteLine(kBannerTitle);
    WriteLine();
    WriteLine();
    WriteLine();
  }
  SetColour(kNormalColour);
  // Set last, because each WriteLine above clears it.
  banner_only_ = true;
}

void Console::Beep() { screen_.Bell(); }

void Console::BeginRun() {
  ClearScreen();
  HideCursor();
}

void Console::HideCursor() {
  // Never reset, so GiveCursorBack still acts after RestoreCursor has shown the cursor for a
  // question.
  cursor_hidden_ = true;
  screen_.SetCursorVisible(false);
}

void Console::RestoreCursor() {
  if (cursor_hidden_) screen_.SetCursorVisible(true);
}

void Console::GiveCursorBack() {
  if (cursor_hidden_) screen_.RestoreCursor();
}

std::optional<uint8_t> Console::ReadKey() {
  // A question without a line end may still be gathered; it must be visible before the wait.
  WriteGathered(false);
  screen_.Flush();
  return keyboard_.ReadKey();
}

void Console::Finish() {
  WriteGathered(false);
  keyboard_.Restore();
  screen_.Finish();
}

}  // namespace brdshufl
