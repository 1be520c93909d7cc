#include "host/terminal_screen.h"

#include "host/native_console.h"
#include "util/cp437.h"

namespace brdshufl::host {
namespace {

constexpr size_t kFlushBytes = 8192;
// Text updated in place (a counter, redrawn at most every 33 ms) reaches the terminal when it is
// drawn unless the terminal was written to less than this long before; every finished line
// reaches it at once.
constexpr auto kFlushInterval = std::chrono::milliseconds(30);

// ANSI colour numbers of the PC colours 0 to 7 (the PC orders blue before red).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TerminalScreen::TerminalScreen(int fd, bool utf8, bool colour)
    : fd_(fd), utf8_(utf8), colour_(colour), last_flush_(std::chrono::steady_clock::now()) {
  if (native::TerminalEndsLineAtLineFeed(fd)) line_end_ = "\n";
}

TerminalScreen::~TerminalScreen() { Flush(); }

void TerminalScreen::Emit(std::string_view bytes) {
  pending_ += bytes;
  const auto now = std::chrono::steady_clock::now();
  if (pending_.size() >= kFlushBytes || now - last_flush_ >= kFlushInterval) Flush();
}

void TerminalScreen::ClearScreen() {
  Emit("\x1b[H\x1b[2J");
  column_ = 1;
}

void TerminalScreen::ClearToEndOfLine() { Emit("\x1b[K"); }

void TerminalScreen::MoveTo(int column, int row) {
  Emit("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  column_ = column;
}

void TerminalScreen::SetColour(uint8_t colour) {
  if (!colour_ || colour == colour_value_) return;
  colour_value_ = colour;
  const int foreground = colour & 15;
  const int code = (foreground < 8 ? 30 : 90) + kAnsiOfPc[foreground & 7];
  Emit("\x1b[0;" + std::to_string(code) + ((colour & 128) != 0 ? ";5m" : "m"));
}

void TerminalScreen::Write(std::string_view text) {
  if (text.empty()) return;
  Emit(util::RenderCp437(text, utf8_));
  column_ += static_cast<int>(text.size());
}

void TerminalScreen::NewLine() {
  pending_ += line_end_;
  column_ = 1;
  Flush();
}

void TerminalScreen::Bell() { Emit("\a"); }

void TerminalScreen::SetCursorVisible(bool visible) {
  // Shown as a blinking underline, the cursor of the PC's colour text mode.
  Emit(visible ? "\x1b[?25h\x1b[3 q" : "\x1b[?25l");
  if (visible) shape_set_ = true;
}

void TerminalScreen::RestoreCursor() {
  Emit(shape_set_ ? "\x1b[?25h\x1b[0 q" : "\x1b[?25h");
  shape_set_ = false;
}

void TerminalScreen::Flush() {
  native::WriteToTerminal(fd_, pending_);
  pending_.clear();
  last_flush_ = std::chrono::steady_clock::now();
}

void TerminalScreen::Finish() {
  if (colour_value_ >= 0) Emit("\x1b[0m");
  colour_value_ = -1;
  Flush();
}

}  // namespace brdshufl::host
