/*
 * Drives a Console over a capturing screen and a scripted keyboard, then checks both what the
 * screen shows and the transcript of what was written. The banner tests share ExpectBannerOnly,
 * which also checks the cursor position and colour the banner leaves behind. The wrapping tests
 * compare exact line breaks, and a plain screen stands in where lines must stay whole. The
 * remaining tests cover keys, the closing phrase of a stop and the cursor.
 */
#include "core/console.h"

#include <gtest/gtest.h>

#include <string>

#include "host/capture_screen.h"
#include "host/keyboard.h"
#include "host/plain_screen.h"

namespace brdshufl {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  host::CaptureScreen screen_;
  host::ScriptedKeyboard keyboard_{"y"};
  // Declared last, since it keeps references to the screen and the keyboard, which must exist
  // before it and outlive it.
  Console console_{screen_, keyboard_};
};

void ExpectBannerOnly(const host::CaptureScreen& screen) {
  EXPECT_EQ(screen.RowText(1), "");
  EXPECT_EQ(screen.RowText(2), "BRDSHUFL V 2.00");
  // The title has 15 visible characters and is written with a blank after it, so 16 columns carry
  // its colour.
  for (int column = 1; column <= 16; ++column) {
    EXPECT_EQ(screen.ColourAt(column, 2), kTitleColour) << "column " << column;
  }
  for (int row = 3; row <= host::CaptureScreen::kRows; ++row) {
    EXPECT_EQ(screen.RowText(row), "") << "row " << row;
  }
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.row(), 6);
  EXPECT_EQ(screen.colour(), kNormalColour);
}

TEST_F(ConsoleTest, BannerClearsTheScreenAndLeavesCursorOnRowSixInNormalColour) {
  console_.SetColour(kQuestionColour);
  console_.MoveTo(10, 20);
  console_.Write("old text");

  console_.ShowBanner();

  ExpectBannerOnly(screen_);
  // Clearing adds nothing to the transcript: the line end after "old text" is the banner's empty
  // first row.
  EXPECT_EQ(screen_.transcript(), "old text\nBRDSHUFL V 2.00 \n\n\n\n");
}

TEST_F(ConsoleTest, BannerOverAnUnchangedBannerWritesNothingYetEndsInTheSameState) {
  console_.ShowBanner();
  const std::string after_first = screen_.transcript();
  // A colour change shows nothing, so the banner still counts as unchanged, yet the second call
  // must bring the normal colour back.
  console_.SetColour(kTitleColour);
  console_.Beep();  // sounds, shows nothing

  console_.ShowBanner();

  ExpectBannerOnly(screen_);
  EXPECT_EQ(screen_.transcript(), after_first + "\a");
}

TEST_F(ConsoleTest, BannerIsDrawnAgainOnceAnythingWasShownAfterIt) {
  console_.ShowBanner();
  // Marks where the first banner ends, so that the comparison covers only what came after it.
  const size_t first_length = screen_.transcript().size();
  console_.WriteLine("a step");

  console_.ShowBanner();

  ExpectBannerOnly(screen_);
  EXPECT_EQ(screen_.transcript().substr(first_length), "a step\n\nBRDSHUFL V 2.00 \n\n\n\n");
}

TEST_F(ConsoleTest, WriteStepPutsTheStepMarkerBeforeTheText) {
  console_.WriteStep(" Reading :  MSGCFG.DAT");
  EXPECT_EQ(screen_.RowText(1), "\x16 Reading :  MSGCFG.DAT");
  EXPECT_EQ(screen_.transcript(), "\x16 Reading :  MSGCFG.DAT\n");
  EXPECT_EQ(screen_.row(), 2);
}

TEST_F(ConsoleTest, WriteNumberWritesTheShortestDecimal) {
  console_.WriteNumber(0);
  console_.Write(" ");
  console_.WriteNumber(-42);
  console_.Write(" ");
  console_.WriteNumber(200);
  EXPECT_EQ(screen_.RowText(1), "0 -42 200");
}

TEST_F(ConsoleTest, ReadKeyFlushesTheScreenFirstAndEndsWithNullopt) {
  console_.Write("Would You Like To continue (Y/N)");
  EXPECT_EQ(console_.ReadKey(), std::optional<uint8_t>('y'));
  EXPECT_EQ(screen_.flushes(), 1);
  // The script holds a single key, so the second read meets the end of the input, and it flushes
  // all the same.
  EXPECT_EQ(console_.ReadKey(), std::nullopt);
  EXPECT_EQ(screen_.flushes(), 2);
}

// Lines wrapped at blanks to the 80 columns of the screen, continuation lines indented by two
// blanks, each part in its colour; a word longer than the room is cut at the 80th column.
TEST_F(ConsoleTest, WrapsLongLinesAtBlanksTo80Columns) {
  console_.SetWrapping(true);
  // The path has 95 characters, more than the 78 a continuation line has room for, so it must be
  // cut inside the word.
  const std::string path = "/srv/" + std::string(90, 'p');
  console_.SetColour(kTitleColour);
  console_.Write("  MSGHDR.BBS Record 12:");
  console_.SetColour(kNormalColour);
  console_.WriteLine(
      " Board 201 Lies Outside The 200 Boards Of MSGCFG.DAT, And The Message Is Not Deleted");
  console_.WriteLine("Runtime error 005 at open " + path + ": permission denied.");
  // Exactly 80 characters fill the line without a break.
  console_.WriteLine(std::string(80, 'x'));

  // The rest of the message with its indent: the first 80 characters fill one row, 78 of them from
  // the path, and what remains goes on an indented row of its own.
  const std::string cut = "  " + path + ": permission denied.";
  EXPECT_EQ(screen_.transcript(),
            "  MSGHDR.BBS Record 12: Board 201 Lies Outside The 200 Boards Of MSGCFG.DAT, And\n"
            "  The Message Is Not Deleted\n"
            "Runtime error 005 at open\n" +
                cut.substr(0, 80) + "\n  " + cut.substr(80) + "\n" + std::string(80, 'x') + "\n");
  EXPECT_EQ(screen_.ColourAt(3, 1), kTitleColour);
  // The first piece is 23 characters long, so column 24 is where the second colour starts.
  EXPECT_EQ(screen_.ColourAt(24, 1), kNormalColour);
  EXPECT_EQ(screen_.ColourAt(3, 2), kNormalColour);
  EXPECT_EQ(screen_.colour(), kNormalColour);
}

// Plain output keeps each line whole, and without wrapping a console writes as it is told.
TEST_F(ConsoleTest, PlainOutputAndUnwrappedLinesStayWhole) {
  // At 130 characters the line would be wrapped on a screen of 80 columns if wrapping applied.
  const std::string line = "Runtime error 005 at open /srv/" + std::string(90, 'p') + ": denied.";
  std::string out;
  host::PlainScreen plain([&out](std::string_view chunk) { out += chunk; }, false);
  Console plain_console(plain, keyboard_);
  plain_console.SetWrapping(true);
  plain_console.WriteLine(line);
  // Finish brings all output through before `out` is compared.
  plain_console.Finish();
  EXPECT_EQ(out, line + "\n");

  // The fixture's console never had wrapping switched on, so the same line passes through
  // unbroken.
  console_.WriteLine(line);
  EXPECT_EQ(screen_.transcript(), line + "\n");
}

// Whether the line ended last says that nothing has been changed, for the end of a stop.
TEST_F(ConsoleTest, TellsWhetherTheLastLineSaidNothingHasBeenChanged) {
  EXPECT_FALSE(console_.SaidNothingChanged());
  // The phrase need only end the line; the count before it comes from a separate Write.
  console_.Write("1 Problem Found, ");
  console_.WriteLine("Nothing Has Been Changed");
  EXPECT_TRUE(console_.SaidNothingChanged());
  console_.WriteLine("Please Correct Errors And Rerun");
  EXPECT_FALSE(console_.SaidNothingChanged());
}

// A run that never hid the cursor (--version) leaves the terminal's cursor as it found it.
TEST_F(ConsoleTest, CursorThatWasNeverHiddenIsNotTouchedByTheRestore) {
  // Hidden on the screen directly, so the console has no record of hiding it and must leave it
  // hidden.
  screen_.SetCursorVisible(false);
  console_.RestoreCursor();
  EXPECT_FALSE(screen_.cursor_visible());
}

TEST_F(ConsoleTest, CursorIsHiddenAndRestoredAndFinishReachesTheScreen) {
  // Hidden through the console this time, which is what entitles RestoreCursor to show it again.
  console_.HideCursor();
  EXPECT_FALSE(screen_.cursor_visible());
  console_.RestoreCursor();
  EXPECT_TRUE(screen_.cursor_visible());
  console_.Finish();
  EXPECT_TRUE(screen_.finished());
}

}  // namespace
}  // namespace brdshufl
