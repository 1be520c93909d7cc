/*
 * Checks the exact bytes that TerminalScreen sends to its descriptor. A case draws on a screen
 * made over a temporary file and compares what the file then holds with the expected escape
 * sequences. The screen may hold output back until a flush, a line end, Finish or its destruction,
 * so a case brings about one of these before it reads the file. Reset empties the file between two
 * screens of one case.
 */
#include "host/terminal_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace brdshufl::host {
namespace {

// A terminal screen writing into a temporary file, which the test reads back.
class TerminalScreenTest : public ::testing::Test {
 protected:
  // Ends the case here when no temporary file could be made, before fileno is given a null
  // pointer.
  void SetUp() override { ASSERT_NE(file_, nullptr); }
  void TearDown() override {
    if (file_ != nullptr) std::fclose(file_);
  }

  // The screen borrows the descriptor and never closes it. Being local to the test body, it is
  // gone, its last flush done, before TearDown closes the file.
  std::unique_ptr<TerminalScreen> MakeScreen(bool utf8, bool colour) {
    return std::make_unique<TerminalScreen>(::fileno(file_), utf8, colour);
  }

  // Empties the file for the next case.
  void Reset() {
    ASSERT_EQ(::ftruncate(::fileno(file_), 0), 0);
    // Truncating leaves the file offset where it was; a write from there would put a gap of zero
    // bytes in front.
    ASSERT_EQ(::lseek(::fileno(file_), 0, SEEK_SET), 0);
  }

  std::string Output() {
    std::string out;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
      // pread leaves the file offset alone, so a screen can go on writing after a case has looked
      // at its output midway.
      const ssize_t n = ::pread(::fileno(file_), buffer, sizeof buffer, offset);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
      offset += n;
    }
    return out;
  }

  std::FILE* file_ = std::tmpfile();
};

TEST_F(TerminalScreenTest, PcColoursAsSgrForegroundColours) {
  struct Case {
    uint8_t colour;
    const char* sequence;
  };
  // 142 is 128 + 14: 14 & 7 is 6, which maps to ANSI 3, the bright base 90 makes it 93, and the
  // blink bit adds ;5. Colour 1 maps to 4 on the base 30, so 34.
  for (const Case c : {Case{7, "\x1b[0;37m"}, Case{15, "\x1b[0;97m"}, Case{14, "\x1b[0;93m"},
                       Case{11, "\x1b[0;96m"}, Case{142, "\x1b[0;93;5m"}, Case{0, "\x1b[0;30m"},
                       Case{1, "\x1b[0;34m"}, Case{4, "\x1b[0;31m"}, Case{12, "\x1b[0;91m"}}) {
    Reset();
    auto screen = MakeScreen(false, true);
    screen->SetColour(c.colour);
    screen->Write("x");
    screen->Flush();
    EXPECT_EQ(Output(), std::string(c.sequence) + "x") << int{c.colour};
  }
}

TEST_F(TerminalScreenTest, FinishResetsAttributes) {
  auto screen = MakeScreen(false, true);
  screen->SetColour(142);
  screen->Write("*WARNING*");
  screen->Finish();
  EXPECT_EQ(Output(), "\x1b[0;93;5m*WARNING*\x1b[0m");
}

TEST_F(TerminalScreenTest, NoColourSequencesWithoutColour) {
  auto screen = MakeScreen(false, false);
  screen->SetColour(15);
  screen->Write("BRDSHUFL");
  screen->SetColour(142);
  screen->Write("*");
  screen->Finish();
  EXPECT_EQ(Output(), "BRDSHUFL*");
}

TEST_F(TerminalScreenTest, CursorPositionsAndClears) {
  auto screen = MakeScreen(false, false);
  screen->ClearScreen();
  screen->MoveTo(14, 10);
  screen->Write("LAST");
  screen->ClearToEndOfLine();
  screen->NewLine();
  screen->Bell();
  screen->Finish();
  // MoveTo takes the column first but the sequence carries the row first, so (14, 10) becomes
  // 10;14. Finish adds no reset, as no colour was set.
  EXPECT_EQ(Output(), "\x1b[H\x1b[2J\x1b[10;14HLAST\x1b[K\r\n\a");
}

TEST_F(TerminalScreenTest, CursorHiddenAndShownWithUnderlineShape) {
  auto screen = MakeScreen(false, false);
  screen->SetCursorVisible(false);
  screen->Flush();
  EXPECT_EQ(Output(), "\x1b[?25l");
  screen->SetCursorVisible(true);
  screen->Flush();
  // Skips the six bytes of the hide sequence, which the file still holds from the first flush.
  const std::string shown = Output().substr(6);
  EXPECT_EQ(shown.substr(0, 6), "\x1b[?25h");
  // DECSCUSR 3 or 4: an underline cursor, blinking or steady.
  EXPECT_TRUE(shown.find("\x1b[3 q") != std::string::npos ||
              shown.find("\x1b[4 q") != std::string::npos)
      << shown;
}

// At the end the cursor shows in the terminal's own shape: the underline a question gave it is
// put back with ESC [0 q; a cursor only hidden needs no shape.
TEST_F(TerminalScreenTest, CursorRestoredInTheTerminalsOwnShape) {
  {
    auto screen = MakeScreen(false, false);
    screen->SetCursorVisible(false);
    screen->RestoreCursor();
    screen->Flush();
    EXPECT_EQ(Output(), "\x1b[?25l\x1b[?25h");
  }
  Reset();
  auto screen = MakeScreen(false, false);
  screen->SetCursorVisible(false);
  screen->SetCursorVisible(true);
  screen->SetCursorVisible(false);
  // Hiding does not clear the note that a shape was set, so the restore still sends ESC [0 q after
  // the second hide.
  screen->RestoreCursor();
  screen->Flush();
  EXPECT_EQ(Output(), "\x1b[?25l\x1b[?25h\x1b[3 q\x1b[?25l\x1b[?25h\x1b[0 q");
}

// Each line reaches the terminal as it ends, with nothing held back; text updated in place
// within a line waits for the next line end or a short interval.
TEST_F(TerminalScreenTest, EachEndedLineReachesTheTerminalAtOnce) {
  auto screen = MakeScreen(false, false);
  screen->Write("Reading : MSGCFG.DAT");
  screen->NewLine();
  EXPECT_EQ(Output(), "Reading : MSGCFG.DAT\r\n");
}

TEST_F(TerminalScreenTest, Cp437TextConverted) {
  {
    auto screen = MakeScreen(true, false);
    screen->Write(
        "\x16 Stra\xE1"
        "e \x10");
    screen->Finish();
  }
  EXPECT_EQ(Output(), "\u25ac Stra\u00dfe \u25ba");
  Reset();
  {
    auto screen = MakeScreen(false, false);
    screen->Write(
        "\x16 Stra\xE1"
        "e \x10\x1b");
    screen->Finish();
  }
  // Without UTF-8 the two arrows become '-' and '>', while the sharp s and the byte 0x1B become
  // '?', so an escape byte within the text starts no sequence.
  EXPECT_EQ(Output(), "- Stra?e >?");
}

TEST_F(TerminalScreenTest, EverythingReachesOutputWhenDestroyed) {
  {
    // The inner scope ends the screen before the file is read, leaving the flush to its
    // destructor.
    auto screen = MakeScreen(false, false);
    screen->Write("pending");
  }
  EXPECT_EQ(Output(), "pending");
}

TEST_F(TerminalScreenTest, AtLineStartFollowsCursor) {
  auto screen = MakeScreen(false, false);
  EXPECT_TRUE(screen->AtLineStart());
  screen->Write("ab");
  EXPECT_FALSE(screen->AtLineStart());
  screen->NewLine();
  EXPECT_TRUE(screen->AtLineStart());
  screen->MoveTo(5, 5);
  EXPECT_FALSE(screen->AtLineStart());
  screen->ClearScreen();
  EXPECT_TRUE(screen->AtLineStart());
}

}  // namespace
}  // namespace brdshufl::host
