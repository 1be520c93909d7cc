// Support for tests in a real terminal: the built program run on a pseudo-terminal of the test's
// own (raw output bytes, terminal modes before and after, keys typed on cue), or in a pane of a
// private tmux server (the screen as a terminal shows it, keys sent with send-keys).
#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/e2e.h"

namespace brdshufl::e2e {

// The program to run in a terminal: its arguments, its current directory and the variables set
// on top of a small clean environment (PATH, HOME, LANG=C.UTF-8, TERM=xterm-256color); a variable
// given with an empty value is set empty, `unset` names variables to leave out.
struct TerminalProgram {
  std::vector<std::string> args;
  std::string cwd;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset;
};

// brdshufl with `args` in the fixture's work directory, QUICK naming its QuickBBS directory.
TerminalProgram InFixture(const Fixture& fixture, std::vector<std::string> args);

// ---- Pseudo-terminal runner ----------------------------------------------------------------

// Keys typed when the output, past the point where the previous step's text was seen, shows
// `after`.
struct PtyStep {
  std::string after;
  std::string keys;
};

struct PtyResult {
  int exit_code = -1;  // the exit code, or 128 + signal number when killed
  std::string out;     // every byte written to the terminal
  bool timed_out = false;
  std::string modes_before;  // DescribeModes of the terminal before the run and after it
  std::string modes_after;
};

// Runs brdshufl as `program` says, as the session leader of a fresh 80x25 pseudo-terminal that is
// its standard input, output and error and its controlling terminal, so that Ctrl-C ("\x03") typed
// there raises SIGINT as on a console.
PtyResult RunOnPty(const TerminalProgram& program, const std::vector<PtyStep>& steps = {},
                   std::chrono::seconds timeout = std::chrono::seconds(30));

// The input, output, control and local flags and the control characters of `modes`, one
// "name=value" per field (the local flags also by name), for comparing two terminal states.
std::string DescribeModes(const termios& modes);

// Every control sequence (ESC "[" ... final byte) in `bytes`, whole, in order.
std::vector<std::string> ControlSequences(std::string_view bytes);
// The SGR sequences (those ending in "m") among them.
std::vector<std::string> SgrSequences(std::string_view bytes);

// ---- tmux ----------------------------------------------------------------------------------

// One character cell of a tmux pane with the attributes the tests look at.
struct Cell {
  std::string glyph;    // the character as UTF-8, " " for an empty cell
  int foreground = -1;  // the SGR code of the colour (30-37, 90-97), 1000 + n for colour n of
                        // the 256, -1 for the default colour
  bool blink = false;
};

struct ScreenPosition {
  int column = 0;
  int row = 0;
};

// A pane's text with its attributes, from `capture-pane -p -e`.
class StyledScreen {
 public:
  explicit StyledScreen(std::string_view captured);

  // Row and column count from 1; a cell past the end of its line is empty, unstyled.
  Cell At(int column, int row) const;
  // The row's text with trailing blanks removed.
  std::string Row(int row) const;
  // Where `text` first starts, or nullopt.
  std::optional<ScreenPosition> Find(std::string_view text) const;

 private:
  std::vector<std::vector<Cell>> rows_;
};

// A private tmux server (its own socket, no configuration file) with one 80x25 pane that runs
// the program through a small shell wrapper. The wrapper records `stty -a` before the run and
// after it and the exit code, then keeps the pane alive so that its screen and cursor can be
// inspected after the end. The server is killed when the session is destroyed.
class TmuxSession {
 public:
  // `state_dir` receives the wrapper and the files it writes; it must exist.
  TmuxSession(const std::string& state_dir, const TerminalProgram& program);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // False when tmux is not installed; the test should then be skipped.
  static bool Available();
  bool started() const { return started_; }

  // The pane's text (capture-pane -p), and with its attributes (capture-pane -p -e).
  std::string Capture() const;
  StyledScreen CaptureStyled() const;
  // `format` expanded for the pane (display-message -p), e.g. "#{cursor_flag}".
  std::string Query(std::string_view format) const;
  // Clears the bell flag of the program's window by visiting a spare window, so that the next
  // bell shows again as "#{window_bell_flag}" 1.
  void ClearBellFlag() const;
  // Sends keys by tmux's names ("C-c", "Enter") or, with `literal`, as the text itself.
  void SendKeys(std::string_view keys, bool literal = true) const;

  // Polls the screen until it shows `text`; false when the deadline passes first.
  bool WaitForText(std::string_view text,
                   std::chrono::seconds deadline = std::chrono::seconds(30)) const;
  // Whether the program has ended (its exit code is recorded).
  bool Ended() const;
  // Waits until the program has ended and the pane shows everything it wrote; returns its exit
  // code, or nullopt when the deadline passes first.
  std::optional<int> WaitForExit(std::chrono::seconds deadline = std::chrono::seconds(30)) const;

  // Every byte the program wrote to the pane, as tmux received it, once the program has ended
  // (what has arrived when the deadline passes first).
  std::string RawOutput(std::chrono::seconds deadline = std::chrono::seconds(30)) const;

  // `stty -a` of the pane's terminal before the run and after it (empty until written).
  std::string SttyBefore() const;
  std::string SttyAfter() const;

 private:
  RunResult Tmux(std::vector<std::string> args) const;

  std::string socket_;
  std::string socket_path_;
  std::string state_dir_;
  bool started_ = false;
};

}  // namespace brdshufl::e2e
