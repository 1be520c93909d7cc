/*
 * Passes output and key requests on to a screen and a keyboard while tracking, in banner_only_,
 * whether the banner is still all that was drawn. Clearing, moving and printing reset that flag,
 * so ShowBanner can skip a redraw when none of them came between.
 */
#include "core/console.h"

#include <string>

namespace brdshufl {

Console::Console(host::Screen& screen, host::Keyboard& keyboard)
    : screen_(screen), keyboard_(keyboard) {}

void Console::ClearScreen() {
  banner_only_ = false;
  screen_.ClearScreen();
}

void Console::ClearToEndOfLine() {
  banner_only_ = false;
  screen_.ClearToEndOfLine();
}

void Console::MoveTo(int column, int row) {
  banner_only_ = false;
  screen_.MoveTo(column, row);
}

void Console::SetColour(uint8_t colour) { screen_.SetColour(colour); }

void Console::Write(std::string_view text) {
  if (text.empty()) return;
  banner_only_ = false;
  screen_.Write(text);
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  // Needed although Write resets the flag too: for empty text Write returns early, yet the new
  // line still changes the screen.
  banner_only_ = false;
  screen_.NewLine();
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
  // Set on both paths, because SetColour leaves banner_only_ alone and the colour may have changed
  // since the banner was drawn.
  SetColour(kNormalColour);
  // Must come last, since the drawing calls above reset it.
  banner_only_ = true;
}

void Console::Beep() { screen_.Bell(); }

void Console::BeginRun() {
  ClearScreen();
  HideCursor();
}

void Console::HideCursor() {
  cursor_hidden_ = true;
  screen_.SetCursorVisible(false);
}

void Console::RestoreCursor() {
  if (cursor_hidden_) screen_.SetCursorVisible(true);
}

std::optional<uint8_t> Console::ReadKey() {
  // Pushes out pending output, such as a prompt, before waiting for the key.
  screen_.Flush();
  return keyboard_.ReadKey();
}

void Console::Finish() {
  keyboard_.Restore();
  screen_.Finish();
}

}  // namespace brdshufl
