// The program on a real terminal: the screen as a terminal shows it (tmux), the bytes it writes
// there and the terminal modes it leaves behind (a pseudo-terminal of the test's own), and the
// yes/no question answered from the keyboard.
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/header_samples.h"
#include "support/e2e.h"

namespace brdshufl::e2e {
namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// The cursor while the question waits: shown, with the underline shape of the PC.
constexpr std::string_view kShowUnderlineCursor = "\x1b[?25h\x1b[3 q";
constexpr std::string_view kUnderlineShape = "\x1b[3 q";
constexpr std::string_view kDefaultShape = "\x1b[0 q";
constexpr std::string_view kQuestion = "Would You Like To continue (Y/N)";
constexpr std::string_view kContinuing =
    "Continuing Without Areas.bbs Support At Operators Request!";
constexpr std::string_view kReady = "QuickBBS Message Base Is Ready For Use!";

// SGR foreground codes as tmux reports them.
constexpr int kLightGrey = 37;
constexpr int kBrightYellow = 93;
constexpr int kBrightWhite = 97;

// /O run through pipes, leaving the work files for an /I in the terminal (there is no
// AREAS.BBS, so that the import asks its question).
void ExportWorkFiles(Fixture& fixture) {
  const RunResult result = fixture.Run({"/O"});
  ASSERT_EQ(result.exit_code, 0) << result.out;
}

void NoPreparation(Fixture&) {}
void RemoveSystemConfig(Fixture& fixture) {
  std::filesystem::remove(fixture.QuickFile("QUICKCFG.DAT"));
}
void RemoveAreaConfig(Fixture& fixture) {
  std::filesystem::remove(fixture.QuickFile("MSGCFG.DAT"));
}
// Index files beside the empty MSGHDR.BBS, MSGINFO.BBS without its record: one problem for /V.
void WriteEmptyIndexes(Fixture& fixture) {
  for (const char* name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS"}) {
    WriteFile(fixture.QuickFile(name), "");
  }
}

// The cursor is shown again as the last word on it, after having been hidden, in the terminal's
// own default shape: a run that gave it the underline shape puts the default back with ESC [0 q,
// and no other shape follows. The colours are reset at the end.
void ExpectCursorShownAtEnd(const std::string& out) {
  const size_t hidden = out.find(kHideCursor);
  const size_t shown = out.rfind("\x1b[?25");
  ASSERT_NE(hidden, std::string::npos) << "the cursor was never hidden";
  ASSERT_NE(shown, std::string::npos);
  EXPECT_LT(hidden, shown);
  ASSERT_EQ(out.substr(shown, kShowCursor.size()), kShowCursor);
  const std::string_view after = std::string_view(out).substr(shown + kShowCursor.size());
  if (out.find(kUnderlineShape) != std::string::npos) {
    EXPECT_TRUE(after.starts_with(kDefaultShape)) << "the underline shape is left behind";
  }
  for (const std::string& sequence : ControlSequences(after)) {
    if (sequence.back() == 'q') {
      EXPECT_EQ(sequence, kDefaultShape) << "a shape after the end";
    }
  }
  const std::vector<std::string> sgr = SgrSequences(out);
  if (!sgr.empty()) {
    EXPECT_EQ(sgr.back(), "\x1b[0m");
  }
}

// One way for a run to end: what is done to the installation first, the arguments, keys typed
// on cue (pseudo-terminal only), the exit code and a text shown at the end.
struct EndCase {
  std::string name;
  std::function<void(Fixture&)> prepare;
  std::vector<std::string> args;
  std::vector<PtyStep> steps;
  int exit_code;
  std::string text;
};

std::string EndCaseName(const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; }
void PrintTo(const EndCase& end, std::ostream* out) { *out << end.name; }

class TerminalTest : public ::testing::Test {
 protected:
  TerminalTest() : installation_(dir_) {
    installation_.WriteBasic({"General", "", "Sysop Chat", "Local Echo"});
  }

  void Export() { ExportWorkFiles(installation_); }

  std::vector<std::pair<std::string, std::string>> SnapshotInstallation() const {
    auto files = SnapshotTree(installation_.quick());
    const auto work = SnapshotTree(installation_.work());
    files.insert(files.end(), work.begin(), work.end());
    return files;
  }

  TempDir dir_;
  Fixture installation_;
};

class TmuxTest : public TerminalTest {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }

  // A session running brdshufl with `args` in the installation's work directory.
  std::unique_ptr<TmuxSession> Start(std::vector<std::string> args,
                                     std::vector<std::pair<std::string, std::string>> env = {}) {
    const std::string state_dir = dir_ / "tty";
    std::filesystem::create_directories(state_dir);
    TerminalProgram program = InFixture(installation_, std::move(args));
    program.env.insert(program.env.end(), env.begin(), env.end());
    return std::make_unique<TmuxSession>(state_dir, program);
  }

  // After any end: the cursor is visible again in the terminal's own shape and the terminal's
  // modes are as before the run.
  static void ExpectTerminalGivenBack(const TmuxSession& session) {
    EXPECT_EQ(session.Query("#{cursor_flag}"), "1");
    ExpectCursorShownAtEnd(session.RawOutput());
    EXPECT_FALSE(session.SttyBefore().empty());
    EXPECT_EQ(session.SttyAfter(), session.SttyBefore());
  }
};

// ---- The screen in tmux ----------------------------------------------------------------------

TEST_F(TmuxTest, ListingShowsBannerAndStepsInPlace) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  const auto session = Start({"/L"});
  ASSERT_EQ(session->WaitForExit(), 0) << session->Capture();

  const StyledScreen screen = session->CaptureStyled();
  EXPECT_EQ(screen.Row(2), "BRDSHUFL V 2.00");
  EXPECT_EQ(screen.Row(8), "Reading: MSGCFG.DAT");
  EXPECT_EQ(screen.Row(9), "Writing: MSGCFG.LST");
  EXPECT_EQ(screen.Row(11), "You May Now Use MSGCFG.LST As A Master Area Listing");
  for (const int column : {1, 15}) {
    EXPECT_EQ(screen.At(column, 2).foreground, kBrightWhite) << "title column " << column;
  }
  EXPECT_EQ(screen.At(1, 8).foreground, kLightGrey);
  EXPECT_EQ(screen.At(1, 11).foreground, kLightGrey);
  ExpectTerminalGivenBack(*session);
}

TEST_F(TmuxTest, ExportEndsWithEditingHintAndBlinkingWarnings) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  const auto session = Start({"/O"});
  ASSERT_EQ(session->WaitForExit(), 0) << session->Capture();

  const StyledScreen screen = session->CaptureStyled();
  EXPECT_EQ(screen.Row(10), "") << "the status line is cleared at the end";
  EXPECT_EQ(screen.Row(11), "Edit MSGCFG.IDX With Your Favorite Text Editor");
  EXPECT_EQ(screen.Row(12), "And Then Re-Run with the /I switch to re create MSGCFG.DAT");
  const std::string warning_row = screen.Row(13);
  ASSERT_EQ(warning_row, "*WARNING*  Please DO NOT Change OR Delete The Area Names  *WARNING*");
  const int second_warning = static_cast<int>(warning_row.rfind("*WARNING*")) + 1;
  for (const int column : {1, 9, second_warning, second_warning + 8}) {
    const Cell cell = screen.At(column, 13);
    EXPECT_TRUE(cell.blink) << "column " << column;
    EXPECT_EQ(cell.foreground, kBrightYellow) << "column " << column;
  }
  const Cell between = screen.At(12, 13);
  EXPECT_FALSE(between.blink);
  EXPECT_EQ(between.foreground, kBrightWhite);
  EXPECT_EQ(screen.At(1, 11).foreground, kBrightWhite);
  EXPECT_EQ(screen.Row(14),
            "BRDSHUFL /P Shows What The Import Will Change, Before BRDSHUFL /I Does It");
  ExpectTerminalGivenBack(*session);
}

// The closing lines of a /C follow its closing message in the normal colour, scrolling the
// screen as any further line does; the rows the import's steps wrote stay as they were.
TEST_F(TmuxTest, CompressEndsWithItsClosingLinesBelowTheClosingMessage) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  installation_.WriteAreasBbs("; echomail areas\r\n");
  // Board 2 holds no area: the import marks its two messages deleted.
  installation_.WriteHeaders({SampleHeader(1, 1), SampleHeader(2, 2), SampleHeader(3, 2),
                              SampleHeader(4, 3), SampleHeader(5, 4)});
  const auto session = Start({"/C"});
  ASSERT_EQ(session->WaitForExit(), 0) << session->Capture();

  const StyledScreen screen = session->CaptureStyled();
  const std::optional<ScreenPosition> ready = screen.Find(kReady);
  ASSERT_TRUE(ready) << session->Capture();
  const std::vector<std::string> closing = {
      "2 Messages On Board 2, Which Held No Area, Were Marked Deleted",
      "BRDSHUFL.MAP Gives The New Number Of Every Board, For The BBS's Other Programs",
      "Run BRDSHUFL /U To Take This Import Back"};
  for (size_t i = 0; i < closing.size(); ++i) {
    const int row = ready->row + 1 + static_cast<int>(i);
    EXPECT_EQ(screen.Row(row), closing[i]) << session->Capture();
    EXPECT_EQ(screen.At(1, row).foreground, kLightGrey) << row;
  }
  EXPECT_EQ(screen.Row(ready->row - 1), "");
  const std::optional<ScreenPosition> counter = screen.Find("Current Message: 5");
  ASSERT_TRUE(counter) << session->Capture();
  EXPECT_EQ(screen.Row(counter->row - 1), "\u25ac Total Messages : 5");
  ExpectTerminalGivenBack(*session);
}

// MSGCFG.TMP goes to the disk through a buffer, so its write failure comes when the pass is
// over: the status line at row 10 is cleared, and the report follows on the next row.
TEST_F(TmuxTest, ExportWriteFailureIsReportedBelowTheClearedStatusLine) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  const auto session = Start({"/O"}, {{"BRDSHUFL_FAULT", "2:EIO:MSGCFG.TMP"}});
  ASSERT_EQ(session->WaitForExit(), 162) << session->Capture();

  const StyledScreen screen = session->CaptureStyled();
  EXPECT_EQ(screen.Row(10), "");
  EXPECT_EQ(screen.Row(11), "Nothing Has Been Changed");
  EXPECT_TRUE(screen.Row(12).starts_with("Runtime error 162 at write ")) << screen.Row(12);
  ExpectTerminalGivenBack(*session);
}

// Each name of the status line clears the rest of its row: a shorter name after a longer one
// shows alone. The run is stopped right after the last name, where BRDSHUFL.NUM is created.
TEST_F(TmuxTest, ExportStatusLineKeepsNoTailOfALongerName) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  installation_.WriteAreas({"Photography And General Discussion Of Everything", "RIME Chat"}, 2);
  const auto session =
      Start({"/O"}, {{"BRDSHUFL_FAULT", "1:EIO:create " + installation_.WorkFile("BRDSHUFL.NUM")}});
  ASSERT_EQ(session->WaitForExit(), 162) << session->Capture();

  const StyledScreen screen = session->CaptureStyled();
  EXPECT_EQ(screen.Row(10), "Writing Out: RIME Chat");
  EXPECT_EQ(screen.Row(11), "Nothing Has Been Changed");
  EXPECT_TRUE(screen.Row(12).starts_with("Runtime error 162 at create ")) << screen.Row(12);
  ExpectTerminalGivenBack(*session);
}

// Each step line reaches the terminal as it is written: a /C killed in its index step leaves
// the screen showing that step, its counter and the steps before it.
TEST_F(TmuxTest, KilledRunShowsTheStepItWasIn) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  if (SampleToolPath().empty()) GTEST_SKIP() << "no sample tool";
  const std::string root = dir_ / "sample";
  const RunResult made = RunProgram(
      SampleToolPath(), {"--dir", root, "--seed", "11", "--areas", "16", "--messages", "40"}, {});
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  const std::string state_dir = dir_ / "tty";
  std::filesystem::create_directories(state_dir);
  TerminalProgram program;
  program.args = {"/C"};
  program.cwd = root + "/WORK";
  program.env = {{"QUICK", root + "/QBBS"},
                 {"BRDSHUFL_FAULT", "1:KILL:create " + root + "/QBBS/MSG/MSGIDX.BBS"}};
  const TmuxSession session(state_dir, program);
  ASSERT_EQ(session.WaitForExit(), 128 + 9) << session.Capture();

  const std::string screen = session.Capture();
  EXPECT_NE(screen.find("\u25ac Total Messages : 40"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\u25ac Reindexing Message Base ("), std::string::npos) << screen;
}

class TmuxEndTest : public TmuxTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TmuxEndTest, CursorAndModesGivenBack) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  const EndCase& end = GetParam();
  ASSERT_NO_FATAL_FAILURE(end.prepare(installation_));
  const auto session = Start(end.args);
  ASSERT_EQ(session->WaitForExit(), end.exit_code) << session->Capture();
  EXPECT_NE(session->Capture().find(end.text), std::string::npos) << session->Capture();
  ExpectTerminalGivenBack(*session);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TmuxEndTest,
    ::testing::Values(
        EndCase{"Usage", NoPreparation, {"/X"}, {}, 0, "Program Aborting!"},
        EndCase{"RuntimeError", RemoveSystemConfig, {"/L"}, {}, 2, "Runtime error 002 at "},
        EndCase{"Halt",
                NoPreparation,
                {"/I"},
                {},
                0,
                "Missing Important File Created By Required First Run"}),
    EndCaseName);

// ---- The missing-AREAS.BBS question in tmux --------------------------------------------------

TEST_F(TmuxTest, QuestionIgnoresOtherKeysAndContinuesOnLowerCaseY) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  Export();
  const auto session = Start({"/I"});
  ASSERT_TRUE(session->WaitForText(kQuestion)) << session->Capture();
  // The cursor, hidden while the program runs, shows while the question waits.
  const auto cursor_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (session->Query("#{cursor_flag}") != "1" &&
         std::chrono::steady_clock::now() < cursor_deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(session->Query("#{cursor_flag}"), "1") << "no cursor at the question";

  StyledScreen screen = session->CaptureStyled();
  const auto question = screen.Find(kQuestion);
  ASSERT_TRUE(question.has_value());
  EXPECT_EQ(question->column, 1);
  EXPECT_EQ(screen.At(1, question->row).foreground, kBrightYellow);
  EXPECT_FALSE(screen.At(1, question->row).blink);

  // "x" is answered with the bell and the question goes on waiting, with nothing echoed.
  session->ClearBellFlag();
  ASSERT_EQ(session->Query("#{window_bell_flag}"), "0");
  session->SendKeys("x");
  const auto bell_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (session->Query("#{window_bell_flag}") != "1" && !session->Ended() &&
         std::chrono::steady_clock::now() < bell_deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(session->Query("#{window_bell_flag}"), "1") << "no bell for an unaccepted key";
  screen = session->CaptureStyled();
  EXPECT_EQ(screen.Row(question->row), kQuestion);
  EXPECT_FALSE(session->Ended()) << "the question ended on an unaccepted key";

  session->SendKeys("y");
  ASSERT_EQ(session->WaitForExit(), 0) << session->Capture();
  screen = session->CaptureStyled();
  EXPECT_EQ(screen.Row(9), "") << "rows 9 to 20 are cleared";
  EXPECT_EQ(screen.Row(10), kContinuing);
  EXPECT_NE(session->Capture().find(kReady), std::string::npos) << session->Capture();
  EXPECT_EQ(session->Capture().find("No AREAS.BBS File Found"), std::string::npos);
  EXPECT_FALSE(Exists(installation_.QuickFile("AREAS.BBS")));
  ExpectTerminalGivenBack(*session);
}

TEST_F(TmuxTest, QuestionHaltsOnUpperCaseNWithFilesUnchanged) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  Export();
  const auto before = SnapshotInstallation();
  const auto session = Start({"/I"});
  ASSERT_TRUE(session->WaitForText(kQuestion)) << session->Capture();

  session->SendKeys("N");
  ASSERT_EQ(session->WaitForExit(), 0) << session->Capture();
  const std::string screen = session->Capture();
  EXPECT_NE(screen.find("Program Halted At Operator Request!"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(kReady), std::string::npos);
  EXPECT_EQ(SnapshotInstallation(), before);
  ExpectTerminalGivenBack(*session);
}

TEST_F(TmuxTest, CtrlCAtQuestionBreaksWithFilesUnchanged) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  Export();
  const auto before = SnapshotInstallation();
  const auto session = Start({"/I"});
  ASSERT_TRUE(session->WaitForText(kQuestion)) << session->Capture();

  session->SendKeys("C-c", /*literal=*/false);
  ASSERT_EQ(session->WaitForExit(), 255) << session->Capture();
  const std::string screen = session->Capture();
  EXPECT_NE(screen.find("^C"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Program Halted"), std::string::npos) << screen;
  EXPECT_EQ(SnapshotInstallation(), before);
  ExpectTerminalGivenBack(*session);
}

// ---- Bytes on a pseudo-terminal ------------------------------------------------------------

class PtyEndTest : public TerminalTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PtyEndTest, CursorShownInItsOwnShapeAndModesRestored) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  const EndCase& end = GetParam();
  ASSERT_NO_FATAL_FAILURE(end.prepare(installation_));
  const PtyResult result = RunOnPty(InFixture(installation_, end.args), end.steps);
  ASSERT_FALSE(result.timed_out) << result.out;
  EXPECT_EQ(result.exit_code, end.exit_code) << result.out;
  // Shown once: a "^C" echoed by the terminal as well would mean echo was left on.
  const size_t shown = result.out.find(end.text);
  EXPECT_NE(shown, std::string::npos) << result.out;
  EXPECT_EQ(result.out.find(end.text, shown + 1), std::string::npos) << result.out;
  ExpectCursorShownAtEnd(result.out);
  EXPECT_EQ(result.modes_after, result.modes_before);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PtyEndTest,
    ::testing::Values(
        EndCase{"Listing",
                NoPreparation,
                {"/L"},
                {},
                0,
                "You May Now Use MSGCFG.LST As A Master Area Listing"},
        EndCase{"Usage", NoPreparation, {}, {}, 0, "Program Aborting!"},
        EndCase{"RuntimeError", RemoveSystemConfig, {"/L"}, {}, 2, "Runtime error 002 at "},
        EndCase{"Halt", RemoveAreaConfig, {"/O"}, {}, 100, "\aError Opening MSGCFG.DAT "},
        EndCase{"CheckFindsAProblem",
                WriteEmptyIndexes,
                {"/V"},
                {},
                1,
                "1 Problem Found, Nothing Has Been Changed"},
        EndCase{"CtrlC", ExportWorkFiles, {"/I"}, {{std::string(kQuestion), "\x03"}}, 255, "^C"},
        EndCase{
            "HelpWithoutInstallation", RemoveSystemConfig, {"--help"}, {}, 0, "Program Aborting!"}),
    EndCaseName);

// --version writes its one line and nothing else: no clearing, no colour, and the cursor left
// as the terminal had it.
TEST_F(TerminalTest, VersionIsOnePlainLine) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  const PtyResult result = RunOnPty(InFixture(installation_, {"--version"}));
  ASSERT_FALSE(result.timed_out) << result.out;
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "BRDSHUFL V 2.00\r\n");
  EXPECT_EQ(result.modes_after, result.modes_before);
}

// While the question waits the cursor shows; the answer hides it again.
TEST_F(TerminalTest, UnacceptedKeyIsAnsweredWithBellAndNotEchoed) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  Export();
  const PtyResult result =
      RunOnPty(InFixture(installation_, {"/I"}), {{std::string(kQuestion), "x"}, {"\a", "y"}});
  ASSERT_FALSE(result.timed_out) << "no bell after the unaccepted key:\n" << result.out;
  ASSERT_EQ(result.exit_code, 0) << result.out;
  // After the question: the cursor shown, the bell alone (no echoed key), the cursor hidden.
  const size_t asked = result.out.find(kQuestion) + kQuestion.size();
  const std::string expected = std::string(kShowUnderlineCursor) + "\a" + std::string(kHideCursor);
  EXPECT_EQ(result.out.substr(asked, expected.size()), expected);
  EXPECT_NE(result.out.find(kContinuing), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(kReady), std::string::npos) << result.out;
  EXPECT_EQ(result.modes_after, result.modes_before);
}

// The text of `out` as a terminal shows it, one entry per line: control sequences and carriage
// returns taken out.
std::vector<std::string> ShownLines(std::string_view out) {
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && (out[i] < 0x40 || out[i] > 0x7e)) ++i;
      continue;
    }
    if (out[i] != '\r' && out[i] != '\a') text += out[i];
  }
  return Lines(text);
}

// On a terminal the lines of /V are wrapped at blanks to 80 columns, continuation lines
// indented by two blanks; in a pipe the same finding is one line.
TEST_F(TerminalTest, CheckLinesWrapTo80ColumnsOnATerminalOnly) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  const std::string missing = "/srv/" + std::string(40, 'M') + "/MSG/";
  installation_.config().SetMsgBasePath(missing);
  installation_.WriteConfig();
  const PtyResult result = RunOnPty(InFixture(installation_, {"/V"}));
  ASSERT_FALSE(result.timed_out) << result.out;
  EXPECT_EQ(result.exit_code, 1) << result.out;

  const std::vector<std::string> lines = ShownLines(result.out);
  bool continued = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto columns =
        std::count_if(lines[i].begin(), lines[i].end(), [](char c) { return (c & 0xC0) != 0x80; });
    EXPECT_LE(columns, 80) << lines[i];
    if (lines[i].starts_with("  QUICKCFG.DAT MsgBasePath: ")) {
      ASSERT_LT(i + 1, lines.size());
      EXPECT_TRUE(lines[i + 1].starts_with("  ") && lines[i + 1][2] != ' ') << lines[i + 1];
      continued = true;
    }
  }
  EXPECT_TRUE(continued) << result.out;
  const RunResult plain = installation_.Run({"/V"});
  const std::string whole = "The Message Base Directory " + missing.substr(0, missing.size() - 1) +
                            " Cannot Be Found: It Is MsgBasePath Of QUICKCFG.DAT (" + missing +
                            "): path not found";
  EXPECT_NE(plain.out.find(whole), std::string::npos) << plain.out;
}

struct RenderingCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> env;
  bool escapes;
  bool colours;
  bool bells;
};

void PrintTo(const RenderingCase& rendering, std::ostream* out) { *out << rendering.name; }

std::string RenderingCaseName(const ::testing::TestParamInfo<RenderingCase>& info) {
  return info.param.name;
}

class RenderingTest : public TerminalTest, public ::testing::WithParamInterface<RenderingCase> {};

// Whether `sgr` does more than reset the attributes.
bool SetsAttributes(const std::string& sgr) { return sgr != "\x1b[m" && sgr != "\x1b[0m"; }

// The question run on the terminal with "x" and then "y" typed: colours, blink, beeps, positions
// and the keyboard all take part.
TEST_P(RenderingTest, QuestionRun) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux terminal (a pseudo-terminal or tmux) and the Linux program in it");
  const RenderingCase& rendering = GetParam();
  Export();
  TerminalProgram program = InFixture(installation_, {"/I"});
  program.env.insert(program.env.end(), rendering.env.begin(), rendering.env.end());
  const PtyResult result = RunOnPty(program, {{std::string(kQuestion), "xy"}});
  ASSERT_FALSE(result.timed_out) << result.out;
  ASSERT_EQ(result.exit_code, 0) << result.out;
  EXPECT_NE(result.out.find(kContinuing), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(kReady), std::string::npos) << result.out;

  EXPECT_EQ(result.out.find('\x1b') != std::string::npos, rendering.escapes) << result.out;
  const std::vector<std::string> sgr = SgrSequences(result.out);
  EXPECT_EQ(std::any_of(sgr.begin(), sgr.end(), SetsAttributes), rendering.colours) << result.out;
  EXPECT_EQ(result.out.find('\a') != std::string::npos, rendering.bells) << result.out;
  EXPECT_EQ(result.modes_after, result.modes_before);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, RenderingTest,
    ::testing::Values(RenderingCase{"Colour", {}, true, true, true},
                      RenderingCase{"NoColor", {{"NO_COLOR", "1"}}, true, false, true},
                      RenderingCase{"EmptyNoColor", {{"NO_COLOR", ""}}, true, true, true},
                      RenderingCase{"TermScreen", {{"TERM", "screen"}}, true, true, true},
                      RenderingCase{"DumbTerminal", {{"TERM", "dumb"}}, false, false, false}),
    RenderingCaseName);

}  // namespace
}  // namespace brdshufl::e2e
