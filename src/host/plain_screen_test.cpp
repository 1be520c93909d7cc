#include "host/plain_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace brdshufl::host {
namespace {

class PlainScreenTest : public ::testing::Test {
 protected:
  // The sink appends to out_, which is constructed after screen_. This order works because the
  // constructor of PlainScreen stores the sink without calling it.
  PlainScreen screen_{[this](std::string_view chunk) { out_ += chunk; }, false};
  std::string out_;
};

// A row goes out as soon as the row after it is ended, before anything else is written: a log
// of a run that then works for long without writing, or is killed, holds it.
TEST_F(PlainScreenTest, RowGoesOutWhenTheNextRowEnds) {
  screen_.Write("\x16 Re-Indexing : AREAS.BBS");
  screen_.NewLine();
  EXPECT_EQ(out_, "");
  screen_.NewLine();
  EXPECT_EQ(out_, "- Re-Indexing : AREAS.BBS\n");
}

// A step line with its counter written into it later shows once, with the counter's last
// value, though the line was ended before the counter was drawn.
TEST_F(PlainScreenTest, CounterInsideAnEndedStepLineShowsOnce) {
  screen_.MoveTo(1, 18);
  screen_.Write("\x16 Reindexing Message Base (     )");
  screen_.NewLine();
  for (const char* value : {"1", "25", "40"}) {
    screen_.MoveTo(28, 18);
    screen_.Write(value);
  }
  screen_.NewLine();
  screen_.Write("next");
  screen_.Finish();
  EXPECT_EQ(out_, std::string(17, '\n') + "- Reindexing Message Base (40   )\nnext\n");
}

// The export's status line: the label and blanks at (1, 10), each name at (14, 10), the row
// cleared at the end and the line ended.
TEST_F(PlainScreenTest, TextUpdatedInPlaceAppearsOnceAsItStoodLast) {
  screen_.Write("\x16 Creating:  MSGCFG.IDX");
  screen_.NewLine();
  for (const char* name : {"Local Chat", "Fidonet Netmail With A Long Name", "", "LAST"}) {
    screen_.MoveTo(1, 10);
    // The label and 37 blanks cover columns 1 to 49, so they wipe the longest name, 32 characters
    // from column 14 to 45, before the next one is written.
    screen_.Write("Writing Out:" + std::string(37, ' '));
    screen_.MoveTo(14, 10);
    if (*name == '\0') {
      screen_.MoveTo(1, 10);
      screen_.ClearToEndOfLine();
      screen_.Write("Deleting Empty Area!");
    } else {
      screen_.Write(name);
    }
    screen_.MoveTo(14, 10);
  }
  screen_.MoveTo(1, 10);
  // The row is still pending here, so the clear saves "Writing Out: LAST" as its cleared text, and
  // that is what comes out once the row is left.
  screen_.ClearToEndOfLine();
  screen_.NewLine();
  screen_.Write("Edit MSGCFG.IDX With Your Favorite Text Editor");
  screen_.NewLine();
  screen_.Finish();
  // The eight empty lines are rows 2 to 9, which were never written or ended.
  EXPECT_EQ(out_, "- Creating:  MSGCFG.IDX\n" + std::string(8, '\n') +
                      "Writing Out: LAST\n"
                      "Edit MSGCFG.IDX With Your Favorite Text Editor\n");
}

// The header renumbering's counter after its label, then the index step's line whose counter
// sits inside its parentheses after the line was ended.
TEST_F(PlainScreenTest, CountersAppearOnceWithFinalValues) {
  screen_.MoveTo(1, 17);
  screen_.Write("\x16 Current Message: ");
  for (int i = 1; i <= 3; ++i) {
    // The label fills columns 1 to 19, so each number overwrites the one before it at column 20.
    screen_.MoveTo(20, 17);
    screen_.Write(std::to_string(i));
  }
  screen_.NewLine();
  screen_.Write("\x16 Reindexing Message Base (     )");
  screen_.NewLine();
  for (int i = 1; i <= 12; ++i) {
    // Column 28 is the first of the five blanks after the parenthesis. Going back to row 18 costs
    // nothing, as ending the row left it pending; "12" then leaves three of the blanks.
    screen_.MoveTo(28, 18);
    screen_.Write(std::to_string(i));
  }
  screen_.NewLine();
  // Taken after the row was ended but before anything is written on row 19, the point at which row
  // 18 must still be held back.
  const std::string before_next_row = out_;
  screen_.Write("\x16 Rebuilding COMBINED.BBS");
  screen_.NewLine();
  screen_.Finish();

  const std::string tail =
      "- Current Message: 3\n"
      "- Reindexing Message Base (12   )\n"
      "- Rebuilding COMBINED.BBS\n";
  EXPECT_EQ(out_, std::string(16, '\n') + tail);
  EXPECT_EQ(before_next_row.find("(12"), std::string::npos)
      << "the counter's row came out before the program moved on from it";
}

TEST_F(PlainScreenTest, UntouchedRowsBetweenWrittenRowsAreEmptyLines) {
  screen_.Write("row 1");
  screen_.NewLine();
  screen_.NewLine();  // row 2 ended empty
  screen_.MoveTo(1, 5);
  screen_.Write("row 5");
  screen_.MoveTo(1, 8);
  screen_.Write("row 8");
  screen_.Finish();
  // Of the three empty lines after "row 1", the first is row 2 itself, ended by NewLine, and the
  // others fill in for the untouched rows 3 and 4. Rows 6 and 7 are filled in the same way.
  EXPECT_EQ(out_, "row 1\n\n\n\nrow 5\n\n\nrow 8\n");
}

// The empty lines here are rows ended by NewLine, not gaps left by MoveTo. Each must come out
// exactly once, including row 1 at the very top.
TEST_F(PlainScreenTest, BannerShape) {
  screen_.ClearScreen();
  screen_.NewLine();
  screen_.Write("BRDSHUFL V 2.00 ");
  screen_.NewLine();
  screen_.NewLine();
  screen_.NewLine();
  screen_.NewLine();
  screen_.Write("row 6");
  screen_.NewLine();
  screen_.Finish();
  EXPECT_EQ(out_, "\nBRDSHUFL V 2.00\n\n\n\nrow 6\n");
}

// A row of blanks alone still gives an empty line, and leading blanks are kept.
TEST_F(PlainScreenTest, TrailingBlanksAreNotOutput) {
  screen_.Write("text   ");
  screen_.Write(std::string(40, ' '));
  screen_.NewLine();
  screen_.Write("   ");
  screen_.NewLine();
  screen_.Write("  indented");
  screen_.NewLine();
  screen_.Finish();
  EXPECT_EQ(out_, "text\n\n  indented\n");
}

TEST_F(PlainScreenTest, FlushOutputsQuestionWithoutLineEndAndCompletesItOnce) {
  screen_.Write("\x16 AREAS.BBS Not Found");
  screen_.NewLine();
  screen_.Write("Continue Without AREAS.BBS (Y/N)? ");
  screen_.Flush();
  // The blank after the question mark is held back as a trailing blank. It comes out with the
  // answer, when the row has become "(Y/N)? Y" and the part not yet output is " Y".
  EXPECT_EQ(out_, "- AREAS.BBS Not Found\nContinue Without AREAS.BBS (Y/N)?");
  screen_.Write("Y");
  screen_.NewLine();
  screen_.Write("next");
  screen_.NewLine();
  screen_.Finish();
  EXPECT_EQ(out_, "- AREAS.BBS Not Found\nContinue Without AREAS.BBS (Y/N)? Y\nnext\n");
}

TEST_F(PlainScreenTest, QuestionAskedAgainOnSameRow) {
  screen_.Write("Continue (Y/N)? ");
  screen_.Flush();
  // The row is no longer dirty, so the second call sends no text to the sink.
  screen_.Flush();  // a rejected key: the question stays as it was
  screen_.Write("N");
  screen_.NewLine();
  screen_.Finish();
  EXPECT_EQ(out_, "Continue (Y/N)? N\n");
}

// A question row rewritten between two key reads: what was flushed of it already stands in
// the output, so the new text goes on a line of its own.
TEST_F(PlainScreenTest, QuestionRewrittenBeforeNextKeyStartsNewLine) {
  screen_.Write("Continue (Y/N)? ");
  screen_.Flush();
  screen_.MoveTo(1, 1);
  screen_.ClearToEndOfLine();
  screen_.Write("Really continue (Y/N)? ");
  // The new text does not begin with the flushed "Continue (Y/N)?", so Flush puts a line end
  // before it and remembers the new text as the open line. The "Y" is then compared with that.
  screen_.Flush();
  screen_.Write("Y");
  screen_.NewLine();
  screen_.Finish();
  EXPECT_EQ(out_, "Continue (Y/N)?\nReally continue (Y/N)? Y\n");
}

TEST_F(PlainScreenTest, FlushedQuestionLeftByEndOfRunEndsItsLine) {
  screen_.Write("Continue (Y/N)? ");
  screen_.Flush();
  // The flushed row counts as output, so NewLine does not mark it dirty. Its line end is written
  // when "Aborted" comes out on row 2.
  screen_.NewLine();
  screen_.Write("Aborted");
  screen_.NewLine();
  screen_.Finish();
  EXPECT_EQ(out_, "Continue (Y/N)?\nAborted\n");
}

// The import's dialogue when AREAS.BBS is missing, answered with Y: the rows that showed it are
// cleared and the next message goes to row 10, above the question.
TEST_F(PlainScreenTest, ClearedRowsAlreadyOutputStayAndMessageFollows) {
  screen_.MoveTo(1, 6);
  screen_.NewLine();
  screen_.Write("No AREAS.BBS File Found");
  screen_.NewLine();
  screen_.NewLine();
  screen_.Write("* WARNING *");
  screen_.NewLine();
  screen_.NewLine();
  screen_.Write("Would You Like To continue (Y/N)");
  screen_.Flush();
  const std::string asked = out_;
  // Rows 9 and 11 have already been output, so clearing them saves nothing for later and they do
  // not appear a second time.
  for (int row = 9; row <= 20; ++row) {
    screen_.MoveTo(1, row);
    screen_.ClearToEndOfLine();
  }
  screen_.MoveTo(1, 10);
  screen_.Write("Continuing Without Areas.bbs Support At Operators Request!");
  screen_.NewLine();
  screen_.Write("next step");
  screen_.NewLine();
  screen_.Finish();
  // The six leading line ends are the untouched rows 1 to 5 and row 6, which NewLine ended.
  EXPECT_EQ(asked, std::string(6, '\n') +
                       "No AREAS.BBS File Found\n\n* WARNING *\n\n"
                       "Would You Like To continue (Y/N)");
  // Row 10 lies above the open question on row 11. The question's line is ended first, and no
  // empty lines are added because the output has already passed row 10.
  EXPECT_EQ(out_, asked +
                      "\nContinuing Without Areas.bbs Support At Operators Request!\n"
                      "next step\n");
}

TEST_F(PlainScreenTest, ClearScreenOutputsPendingRowsFirst) {
  screen_.Write("first");
  screen_.MoveTo(1, 3);
  screen_.Write("third");
  screen_.ClearScreen();
  EXPECT_EQ(out_, "first\n\nthird\n");
  screen_.MoveTo(1, 1);
  screen_.Write("after clear");
  screen_.NewLine();
  screen_.Finish();
  // Clearing restarts the count of output rows at 0, so row 1 follows "third" directly.
  EXPECT_EQ(out_, "first\n\nthird\nafter clear\n");
}

TEST_F(PlainScreenTest, ScrollingPastLastRowLosesNothing) {
  std::string expected;
  for (int i = 1; i <= 60; ++i) {
    screen_.Write("line " + std::to_string(i));
    screen_.NewLine();
    expected += "line " + std::to_string(i) + "\n";
  }
  screen_.Finish();
  EXPECT_EQ(out_, expected);
}

TEST_F(PlainScreenTest, RowUpdatedInPlaceAfterScrollingAppearsOnce) {
  std::string expected;
  for (int i = 1; i <= 30; ++i) {
    screen_.Write("line " + std::to_string(i));
    screen_.NewLine();
    expected += "line " + std::to_string(i) + "\n";
  }
  screen_.Write("count 1");  // on row 25, the screen having scrolled
  // "count " takes six columns, so the digit to replace is in column 7.
  screen_.MoveTo(7, 25);
  screen_.Write("2");
  screen_.NewLine();
  screen_.Write("end");
  screen_.Finish();
  EXPECT_EQ(out_, expected + "count 2\nend\n");
}

TEST_F(PlainScreenTest, NeverOutputsControlCharacters) {
  for (const bool utf8 : {false, true}) {
    std::string out;
    PlainScreen screen([&](std::string_view chunk) { out += chunk; }, utf8);
    for (int code = 0; code < 256; code += 16) {
      std::string text;
      for (int c = code; c < code + 16; ++c) text += static_cast<char>(c);
      screen.SetColour(142);
      screen.Write(text);
      screen.Bell();
      screen.SetCursorVisible(false);
      screen.NewLine();
      screen.Flush();
    }
    screen.ClearScreen();
    screen.Finish();
    for (const char c : out) {
      const auto code = static_cast<unsigned char>(c);
      EXPECT_TRUE(c == '\n' || (code >= 0x20 && code != 0x7F)) << "byte " << int{code};
    }
    // Each of the 16 rows gives one line end. ClearScreen and Finish must add none, as Flush has
    // already output every row.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 16) << "utf8 " << utf8;
  }
}

TEST_F(PlainScreenTest, Utf8RendersPcGlyphs) {
  std::string out;
  PlainScreen screen([&](std::string_view chunk) { out += chunk; }, true);
  screen.Write("\x16 Reading :  MSGCFG.DAT");
  screen.NewLine();
  // The literal is split because the "e" would otherwise be read as another hex digit of the
  // escape before it.
  screen.Write(
      "\x10 Stra\xE1"
      "e");
  screen.Finish();
  EXPECT_EQ(out, "\u25ac Reading :  MSGCFG.DAT\n\u25ba Stra\u00dfe\n");
}

TEST_F(PlainScreenTest, AtLineStartFollowsCursor) {
  EXPECT_TRUE(screen_.AtLineStart());
  screen_.Write("x");
  EXPECT_FALSE(screen_.AtLineStart());
  screen_.NewLine();
  EXPECT_TRUE(screen_.AtLineStart());
  // Only the column counts: row 10 is empty, yet column 14 is not a line start.
  screen_.MoveTo(14, 10);
  EXPECT_FALSE(screen_.AtLineStart());
}

}  // namespace
}  // namespace brdshufl::host
