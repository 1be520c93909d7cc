/*
 * Drives a Console over a capturing screen and a scripted keyboard, so no terminal is needed. The
 * screen is read back in two ways: its rows, colours and cursor position show what is visible at
 * the end, while the transcript shows what was sent on the way. Only the transcript tells a
 * skipped banner from one drawn again, since both leave the same picture.
 */
#include "core/console.h"

#include <gtest/gtest.h>

#include <string>

#include "host/capture_screen.h"
#include "host/keyboard.h"

namespace brdshufl {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  host::CaptureScreen screen_;
  host::ScriptedKeyboard keyboard_{"y"};
  // Keeps references to the two members above, so it must be declared after them.
  Console console_{screen_, keyboard_};
};

void ExpectBannerOnly(const host::CaptureScreen& screen) {
  EXPECT_EQ(screen.RowText(1), "");
  EXPECT_EQ(screen.RowText(2), "BRDSHUFL V 2.00");
  // The title is 16 characters long with its trailing blank, which RowText leaves out but which
  // carries the colour too.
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
  // The clear and the cursor move leave no trace here. The first line end passes row 1, and the
  // four after the title lead from row 2 to row 6.
  EXPECT_EQ(screen_.transcript(), "old text\nBRDSHUFL V 2.00 \n\n\n\n");
}

TEST_F(ConsoleTest, BannerOverAnUnchangedBannerWritesNothingYetEndsInTheSameState) {
  console_.ShowBanner();
  const std::string after_first = screen_.transcript();
  console_.SetColour(kTitleColour);
  // Neither the colour change nor the bell may count as something shown after the banner, or the
  // next call would draw it again.
  console_.Beep();  // sounds, shows nothing

  console_.ShowBanner();

  ExpectBannerOnly(screen_);
  EXPECT_EQ(screen_.transcript(), after_first + "\a");
}

TEST_F(ConsoleTest, BannerIsDrawnAgainOnceAnythingWasShownAfterIt) {
  console_.ShowBanner();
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
  EXPECT_EQ(console_.ReadKey(), std::nullopt);
  EXPECT_EQ(screen_.flushes(), 2);
}

// A run that never hid the cursor (--version) leaves the terminal's cursor as it found it.
TEST_F(ConsoleTest, CursorThatWasNeverHiddenIsNotTouchedByTheRestore) {
  // Hidden without the console's knowledge, so a restore that showed the cursor unconditionally
  // would fail here.
  screen_.SetCursorVisible(false);
  console_.RestoreCursor();
  EXPECT_FALSE(screen_.cursor_visible());
}

TEST_F(ConsoleTest, CursorIsHiddenAndRestoredAndFinishReachesTheScreen) {
  console_.HideCursor();
  EXPECT_FALSE(screen_.cursor_visible());
  console_.RestoreCursor();
  EXPECT_TRUE(screen_.cursor_visible());
  console_.Finish();
  EXPECT_TRUE(screen_.finished());
}

}  // namespace
}  // namespace brdshufl
