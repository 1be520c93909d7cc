// The console as every mode uses it: the text screen with its colour roles and marker
// characters, the title banner, the alert signal, the cursor, and single keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/version.h"
#include "host/keyboard.h"
#include "host/screen.h"

namespace brdshufl {

// Colour roles of the text screen.
inline constexpr uint8_t kNormalColour = 7;     // step lines, usage text, explanations
inline constexpr uint8_t kNoticeColour = 11;    // menu problem notices
inline constexpr uint8_t kQuestionColour = 14;  // questions; area names quoted in reports
inline constexpr uint8_t kTitleColour = 15;     // the title, progress labels, highlighted values
inline constexpr uint8_t kWarningColour = 142;  // blinking warning markers

// Marker characters written straight before a line's text.
inline constexpr char kStepMarker = '\x16';   // opens a step or progress line
inline constexpr char kErrorMarker = '\x10';  // opens the menu-record error notice
inline constexpr char kQuoteMark = '"';       // encloses an area name in a report

// The line that ends a stop which left every installation file as it was.
inline constexpr std::string_view kNothingChangedLine = "Nothing Has Been Changed";

class Console {
 public:
  Console(host::Screen& screen, host::Keyboard& keyboard);

  void ClearScreen();
  void ClearToEndOfLine();
  void MoveTo(int column, int row);
  void SetColour(uint8_t colour);
  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  // Writes `value` in decimal in its shortest form.
  void WriteNumber(long value);
  // The step marker, `text` (which begins with a blank) and a line end.
  void WriteStep(std::string_view text);
  // The bell character (code 7): it sounds and shows nothing.
  void WriteBell();
  // A report line on an area: "Area: " in the title colour, `name` between double quotes in
  // the question colour (nothing between the quotes for an empty name), then `text` and a
  // line end in the title colour.
  void WriteAreaReport(std::string_view name, std::string_view text);

  // Clears the screen and writes the title banner on rows 1 to 5; the next output starts at
  // column 1 of row 6 in the normal colour. A banner shown again over an unchanged banner
  // leaves the screen as it is.
  void ShowBanner();
  // The alert signal.
  void Beep();
  // Clears the screen and hides the cursor, as a run that works on the installation starts.
  void BeginRun();
  void HideCursor();
  // Shows the cursor again with the underline shape once HideCursor has hidden it, as while a
  // question waits; a cursor that was never hidden is left as the terminal has it.
  void RestoreCursor();
  // The run ends: once HideCursor has hidden it, the cursor shows again in the terminal's own
  // default shape, whatever shape the run gave it; a cursor never hidden is left alone.
  void GiveCursorBack();

  // Brings all output to the screen, then reads one key without echo; nullopt at the end of
  // the input. Throws OperatorBreak when a break arrives while it waits.
  std::optional<uint8_t> ReadKey();
  // The run ends: all output reaches the screen and the terminal gets its mode back.
  void Finish();
  bool AtLineStart() const { return line_.empty() && screen_.AtLineStart(); }

  // While on, a line that starts in column 1 and would pass column 80 is wrapped at blanks to
  // the 80 columns of the screen, continuation lines indented by two blanks; a word longer than
  // the room is cut at the 80th column. A screen that keeps lines whole (plain output) shows
  // each line as it is. The line is laid out when it ends, or as it stands when the cursor
  // moves away first.
  void SetWrapping(bool on);
  // Whether the line ended last ends with kNothingChangedLine.
  bool SaidNothingChanged() const { return said_nothing_changed_; }

 private:
  // Text of the line being gathered for wrapping, in the colour it was written in.
  struct Piece {
    uint8_t Colour;
    std::string Text;
  };

  bool Gathering() const { return !line_.empty(); }
  // Writes the gathered line, wrapped when `ended`, else as it stands.
  void WriteGathered(bool ended);
  void WriteRange(const std::string& text, size_t from, size_t to);

  host::Screen& screen_;
  host::Keyboard& keyboard_;
  bool wrapping_ = false;
  bool said_nothing_changed_ = false;
  std::string line_text_;  // what the line under way holds, from where the cursor came to it
  uint8_t colour_ = kNormalColour;  // the colour set last
  std::vector<Piece> line_;
  bool banner_only_ = false;    // the screen shows the banner and nothing else
  bool cursor_hidden_ = false;  // HideCursor ran, so the end shows the cursor again
};

}  // namespace brdshufl
