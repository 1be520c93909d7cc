/*
 * Drives a CaptureScreen through the calls of a Screen and reads the result back from its rows,
 * colours, cursor, counters and transcript. Each test starts with a fresh screen, so the expected
 * positions follow from the calls in that test alone.
 */
#include "host/capture_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace brdshufl::host {
namespace {

TEST(CaptureScreenTest, WritesAtCursorInCurrentColourAndTrimsRowText) {
  CaptureScreen screen;
  screen.MoveTo(14, 10);
  screen.SetColour(15);
  screen.Write("LAST  ");
  screen.SetColour(142);
  screen.Write("*");
  // "LAST" and its two blanks fill columns 14 to 19, so the star lands on 20 and the cursor on 21.
  // The inner blanks stay, since only trailing ones are trimmed.
  EXPECT_EQ(screen.RowText(10), std::string(13, ' ') + "LAST  *");
  EXPECT_EQ(screen.ColourAt(14, 10), 15);
  EXPECT_EQ(screen.ColourAt(20, 10), 142);
  EXPECT_EQ(screen.ColourAt(21, 10), 7);
  EXPECT_EQ(screen.column(), 21);
  EXPECT_EQ(screen.RowText(9), "");
  screen.MoveTo(1, 10);
  screen.Write("Writing Out:");
  // The twelve characters leave the cursor at column 13, so the clearing takes away the older text
  // from column 14 on.
  screen.ClearToEndOfLine();
  EXPECT_EQ(screen.RowText(10), "Writing Out:");
}

TEST(CaptureScreenTest, WrapsAtColumn80AndScrollsPastRow25) {
  CaptureScreen screen;
  screen.MoveTo(79, 1);
  // "a" and "b" take columns 79 and 80; "c" wraps to row 2.
  screen.Write("abc");
  EXPECT_EQ(screen.RowText(1), std::string(78, ' ') + "ab");
  EXPECT_EQ(screen.RowText(2), "c");
  EXPECT_EQ(screen.column(), 2);
  EXPECT_EQ(screen.row(), 2);

  // From row 2, the first 23 line ends reach row 25 and the 24th scrolls by one row.
  for (int i = 3; i <= 26; ++i) {
    screen.NewLine();
    screen.Write("line " + std::to_string(i));
  }
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.RowText(25), "line 26");
  EXPECT_EQ(screen.RowText(1), "c");  // the row of "ab" scrolled away
  EXPECT_EQ(screen.RowText(2), "line 3");
}

TEST(CaptureScreenTest, CountsBellsAndKeepsTranscript) {
  CaptureScreen screen;
  screen.Write("one");
  screen.Bell();
  screen.NewLine();
  screen.Bell();
  screen.Write("two");
  EXPECT_EQ(screen.bells(), 2);
  EXPECT_EQ(screen.transcript(), "one\a\n\atwo");
  screen.SetCursorVisible(false);
  EXPECT_FALSE(screen.cursor_visible());
  screen.Flush();
  screen.Finish();
  EXPECT_EQ(screen.flushes(), 1);
  EXPECT_TRUE(screen.finished());
}

TEST(CaptureScreenTest, ClearScreenHomesCursor) {
  CaptureScreen screen;
  screen.MoveTo(5, 5);
  screen.Write("x");
  screen.ClearScreen();
  EXPECT_EQ(screen.RowText(5), "");
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.row(), 1);
  EXPECT_TRUE(screen.AtLineStart());
}

}  // namespace
}  // namespace brdshufl::host
