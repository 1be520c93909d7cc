/*
 * Runs the built program on a terminal for tests, either on a bare pseudo-terminal with scripted
 * keys or inside a private tmux server that keeps a readable screen. RunOnPty does everything in
 * one call: it forks the program, types each step's keys once the awaited text has arrived, and
 * returns output, exit code and terminal modes. TmuxSession instead starts a wrapper script, and
 * the two talk through files in the state directory: the constructor creates one to let the
 * program start, and the script leaves the exit code and stty reports. Screens captured with their
 * escape sequences become a StyledScreen, a grid of cells addressed from 1.
 */
#include "support/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace brdshufl::e2e {
namespace {

// Both runners use this size, so a screen layout is the same on the pseudo-terminal and in tmux.
constexpr int kColumns = 80;
constexpr int kRows = 25;
// Bounds how late an exit or a passed deadline is noticed while the program is silent.
constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr std::string_view kSessionName = "brdshufl";
// The program's window; a bare session name could also match a window by name.
constexpr std::string_view kTarget = "brdshufl:0";
// Set as the pane's title by the wrapper once the program has ended: tmux handles the pane's
// output in order, so when the title shows, the screen holds everything the program wrote.
constexpr std::string_view kEndedTitle = "brdshufl-ended";

std::vector<std::string> ProgramEnvironment(const TerminalProgram& program) {
  // TERM goes in first, so a TERM in program.env replaces it and one in program.unset removes it.
  std::vector<std::pair<std::string, std::string>> set = {{"TERM", "xterm-256color"}};
  set.insert(set.end(), program.env.begin(), program.env.end());
  return ChildEnvironment(set, program.unset);
}

void WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // The descriptor is non-blocking, so a full terminal queue shows as EAGAIN and is tried again
    // after a short sleep. Other errors give up the remaining bytes without a report.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Appends what `fd` has to offer now. Returns false at its end (0 or an error such as EIO).
bool ReadAvailable(int fd, std::string& out) {
  // Needs a non-blocking descriptor: the loop reads until nothing is left, and on a blocking one
  // the last read would wait for more output.
  for (;;) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
      continue;
    }
    // Nothing to read at the moment is not the end; the caller polls and calls again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return false;
  }
}

// Expects a status from waitpid for a process that has ended, not one that is stopped. A program
// killed by SIGKILL (9) gives 137, the same form a shell reports.
int ExitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped
      // quote added and the quoting reopened: it's becomes 'it'\''s'. Empty text becomes '', which
      // the shell still counts as an argument.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string TmuxPath() {
  std::string dirs = "/usr/local/bin:/usr/bin:/bin";
  // PATH is searched first and the fixed directories after it, so tmux is found even with PATH
  // unset. An empty result means there is no tmux.
  if (const char* path = std::getenv("PATH")) dirs = std::string(path) + ":" + dirs;
  std::stringstream stream(dirs);
  std::string dir;
  while (std::getline(stream, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/tmux";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string UniqueSocketName() {
  // The process id keeps parallel test processes apart, and the counter keeps sessions within one
  // process apart; two sessions on one socket name would share a server.
  static std::atomic<int> counter{0};
  return "brdshufl-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// Missing files read as empty, so callers can poll for files the wrapper or the pipe has yet to
// create.
std::string ReadIfExists(const std::string& path) { return Exists(path) ? ReadFile(path) : ""; }

// Applies the parameters of one SGR sequence to `cell`'s attributes.
void ApplySgr(std::string_view params, Cell& cell) {
  std::vector<int> codes;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(params.find(';', start), params.size());
    // An empty parameter converts to 0, so the short form ESC[m yields the single code 0 and
    // resets the cell like ESC[0m.
    codes.push_back(std::atoi(std::string(params.substr(start, end - start)).c_str()));
    if (end == params.size()) break;
    start = end + 1;
  }
  // Only foreground and blink are tracked; codes such as bold or a plain background colour fall
  // through unchanged.
  for (size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    if (code == 0) {
      cell.foreground = -1;
      cell.blink = false;
    } else if (code == 5 || code == 6) {
      cell.blink = true;
    } else if (code == 25) {
      cell.blink = false;
    } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
      cell.foreground = code;
    } else if (code == 39) {
      cell.foreground = -1;
    } else if (code == 38 || code == 48) {
      // Extended colour: 5;n or 2;r;g;b.
      const bool indexed = i + 1 < codes.size() && codes[i + 1] == 5;
      // Palette colours are stored from 1000 up so that they cannot be confused with the plain
      // codes 30 to 37 and 90 to 97: 38;5;196 gives 1196. The 2;r;g;b form leaves the foreground
      // as it was.
      if (code == 38 && indexed && i + 2 < codes.size()) cell.foreground = 1000 + codes[i + 2];
      // Steps over the colour's own parameters, 2 for 5;n and 4 for 2;r;g;b, with the loop's
      // increment moving past the last. Without this the 5 in 48;5;1 would be taken for blink.
      i += indexed ? 2 : 4;
    }
  }
}

}  // namespace

TerminalProgram InFixture(const Fixture& fixture, std::vector<std::string> args) {
  TerminalProgram program;
  program.args = std::move(args);
  program.cwd = fixture.work();
  program.env = {{"QUICK", fixture.quick()}};
  return program;
}

// ---- Pseudo-terminal runner ----------------------------------------------------------------

PtyResult RunOnPty(const TerminalProgram& program, const std::vector<PtyStep>& steps,
                   std::chrono::seconds timeout) {
  // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process
  // itself.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    throw std::runtime_error("cannot open a pseudo-terminal");
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  // Copied at once, because ptsname returns a pointer to a buffer that a later call overwrites.
  const std::string slave_name = ::ptsname(master);
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  ::ioctl(master, TIOCSWINSZ, &size);
  // Held open by the runner so that the terminal's modes can be read after the program ended.
  const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) throw std::runtime_error("cannot open " + slave_name);

  PtyResult result;
  termios modes{};
  ::tcgetattr(slave, &modes);
  result.modes_before = DescribeModes(modes);

  // The argument and environment arrays are built before the fork, since allocating memory in the
  // child of a process with several threads can deadlock. They only point into binary,
  // program.args and env_strings, which must stay unchanged until execve.
  const std::string binary = BinaryPath();
  std::vector<std::string> env_strings = ProgramEnvironment(program);
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const auto& arg : program.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Signals as a shell on a console hands them to a program it starts.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) {
      ::signal(signal_number, SIG_DFL);
    }
    ::setsid();
    // Opened after setsid, because only a session leader can take a controlling terminal. Having
    // one is what lets a Ctrl-C byte written to the master reach the program as SIGINT.
    const int fd = ::open(slave_name.c_str(), O_RDWR);
    // _exit leaves the test process's exit handlers and copied output buffers alone. Code 126
    // marks a failed set-up, 127 a failed execve.
    if (fd < 0) ::_exit(126);
    ::ioctl(fd, TIOCSCTTY, 0);
    for (int target = 0; target <= 2; ++target) ::dup2(fd, target);
    // If the open returned 0, 1 or 2, that descriptor is itself a standard stream and must stay
    // open.
    if (fd > 2) ::close(fd);
    if (!program.cwd.empty() && ::chdir(program.cwd.c_str()) != 0) ::_exit(126);
    ::execve(binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }

  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  size_t next_step = 0;
  // Each step looks only past the match of the step before, so two steps that wait for the same
  // prompt need it to appear twice.
  size_t search_from = 0;
  int status = 0;
  for (;;) {
    // One burst of output can satisfy several steps, so this goes on until a step's text is not
    // there yet. Steps still waiting when the program ends are never sent.
    while (next_step < steps.size()) {
      const PtyStep& step = steps[next_step];
      const size_t found = result.out.find(step.after, search_from);
      if (found == std::string::npos) break;
      search_from = found + step.after.size();
      WriteAllBytes(master, step.keys);
      ++next_step;
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // The killed program has been reaped by now, so status is valid below and the exit code is
      // normally 137.
      result.timed_out = true;
      break;
    }
    pollfd p{master, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(kPollInterval.count()));
    // The result can be ignored: the runner's own slave descriptor keeps the terminal open, so the
    // end is detected by waitpid and not here.
    ReadAvailable(master, result.out);
  }
  result.exit_code = ExitCodeOf(status);
  ::tcgetattr(slave, &modes);
  result.modes_after = DescribeModes(modes);

  // With the last descriptor of the terminal closed, the master reports the end once every
  // byte the program wrote has been read.
  ::close(slave);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // The time limit covers a process left behind by the program that still holds the terminal, in
    // which case the master would never report its end.
    if (::poll(&p, 1, 2000) <= 0) break;
    if (!ReadAvailable(master, result.out)) break;
  }
  ::close(master);
  return result;
}

std::string DescribeModes(const termios& modes) {
  std::ostringstream text;
  // std::hex stays in force for the whole stream, so the control characters and speeds further
  // down are hexadecimal too.
  text << std::hex << "iflag=" << modes.c_iflag << "\noflag=" << modes.c_oflag
       << "\ncflag=" << modes.c_cflag << "\nlflag=" << modes.c_lflag << " (";
  const std::pair<tcflag_t, const char*> local_flags[] = {
      {ECHO, "ECHO"},     {ECHOE, "ECHOE"},     {ECHOK, "ECHOK"},   {ECHONL, "ECHONL"},
      {ICANON, "ICANON"}, {IEXTEN, "IEXTEN"},   {ISIG, "ISIG"},     {NOFLSH, "NOFLSH"},
      {TOSTOP, "TOSTOP"}, {ECHOCTL, "ECHOCTL"}, {ECHOKE, "ECHOKE"},
  };
  for (const auto& [flag, name] : local_flags) {
    if ((modes.c_lflag & flag) != 0) text << " " << name;
  }
  text << " )\ncc=";
  // Without the cast the stream would write each control character as a raw byte instead of a
  // number.
  for (const cc_t c : modes.c_cc) text << static_cast<int>(c) << ",";
  text << "\nspeed=" << ::cfgetispeed(&modes) << "/" << ::cfgetospeed(&modes) << "\n";
  return text.str();
}

std::vector<std::string> ControlSequences(std::string_view bytes) {
  std::vector<std::string> sequences;
  size_t pos = 0;
  while ((pos = bytes.find("\x1b[", pos)) != std::string_view::npos) {
    size_t end = pos + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
    // A sequence cut off at the end of the bytes has no final byte and is left out.
    if (end == bytes.size()) break;
    sequences.emplace_back(bytes.substr(pos, end + 1 - pos));
    pos = end + 1;
  }
  return sequences;
}

std::vector<std::string> SgrSequences(std::string_view bytes) {
  std::vector<std::string> sgr = ControlSequences(bytes);
  // Each sequence ends with its final byte, and m marks the ones that set attributes. back()
  // always has a character, as a sequence holds at least ESC, [ and that byte.
  std::erase_if(sgr, [](const std::string& sequence) { return sequence.back() != 'm'; });
  return sgr;
}

// ---- tmux ----------------------------------------------------------------------------------

StyledScreen::StyledScreen(std::string_view captured) {
  Cell pen;  // the attributes in force, carried from line to line as tmux writes them
  for (const std::string& line : Lines(captured)) {
    // Empty lines get a row too, which keeps row numbers in step with the screen.
    std::vector<Cell>& row = rows_.emplace_back();
    size_t i = 0;
    while (i < line.size()) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        size_t end = i + 2;
        while (end < line.size() && (line[end] < 0x40 || line[end] > 0x7e)) ++end;
        if (end < line.size() && line[end] == 'm') {
          ApplySgr(std::string_view(line).substr(i + 2, end - i - 2), pen);
        }
        // Sequences other than SGR are skipped without effect. For an unfinished one this moves
        // past the line's end, which ends the loop.
        i = end + 1;
        continue;
      }
      const auto lead = static_cast<unsigned char>(line[i]);
      // The length of a UTF-8 character follows from its first byte: 0xe2 starts one of 3 bytes.
      // Each character fills one cell, so columns match the screen only for characters one column
      // wide.
      const size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
      Cell cell = pen;
      cell.glyph = line.substr(i, length);
      row.push_back(cell);
      i += length;
    }
  }
}

Cell StyledScreen::At(int column, int row) const {
  // A captured line can be shorter than the screen, so positions beyond it, or outside the grid,
  // read as a blank with default attributes.
  Cell empty;
  empty.glyph = " ";
  if (row < 1 || static_cast<size_t>(row) > rows_.size()) return empty;
  const std::vector<Cell>& cells = rows_[static_cast<size_t>(row) - 1];
  if (column < 1 || static_cast<size_t>(column) > cells.size()) return empty;
  return cells[static_cast<size_t>(column) - 1];
}

std::string StyledScreen::Row(int row) const {
  if (row < 1 || static_cast<size_t>(row) > rows_.size()) return "";
  std::string text;
  for (const Cell& cell : rows_[static_cast<size_t>(row) - 1]) text += cell.glyph;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // Trailing blanks are dropped, so a blank row and a row outside the grid both give an empty
  // string.
  return text;
}

std::optional<ScreenPosition> StyledScreen::Find(std::string_view text) const {
  for (size_t r = 0; r < rows_.size(); ++r) {
    const std::vector<Cell>& cells = rows_[r];
    for (size_t c = 0; c < cells.size(); ++c) {
      std::string rest;
      // Text is joined from whole cells so that the column counts characters, not bytes: in a row
      // "é>" the ">" is at column 2 although it is the third byte. A match cannot run on into the
      // next row.
      for (size_t k = c; k < cells.size() && rest.size() < text.size(); ++k) rest += cells[k].glyph;
      if (rest.starts_with(text)) {
        return ScreenPosition{static_cast<int>(c) + 1, static_cast<int>(r) + 1};
      }
    }
  }
  return std::nullopt;
}

bool TmuxSession::Available() { return !TmuxPath().empty(); }

// state_dir must exist and hold no piped or rc file from an earlier session: the first would start
// the program before its output is recorded, the second would make it look ended.
TmuxSession::TmuxSession(const std::string& state_dir, const TerminalProgram& program)
    : socket_(UniqueSocketName()), state_dir_(state_dir) {
  // env -i drops whatever the tmux server and shell would pass on, leaving just the entries
  // listed. exec puts the program in the subshell's place, so the script's $? is the program's own
  // result.
  std::string command = "exec /usr/bin/env -i";
  for (const std::string& entry : ProgramEnvironment(program)) command += " " + ShellQuote(entry);
  command += " " + ShellQuote(BinaryPath());
  for (const std::string& arg : program.args) command += " " + ShellQuote(arg);

  const std::string dir = ShellQuote(state_dir_);
  const std::string cwd = ShellQuote(program.cwd.empty() ? "." : program.cwd);
  // The program runs in a subshell so that the wrapper outlives it whatever ends it; the
  // wrapper ignores Ctrl-C itself (a caught signal is reset for the program). The exit code is
  // recorded last, so that both stty files are complete once it shows.
  // The program starts once the pane's output is piped to a file, so that every byte it
  // writes is kept.
  const std::vector<std::string> lines = {
      "trap : INT",
      "while [ ! -e " + dir + "/piped ]; do sleep 0.02; done",
      "stty -a > " + dir + "/stty-before",
      "(cd " + cwd + " && " + command + ")",
      "rc=$?",
      "stty -a > " + dir + "/stty-after",
      "echo \"$rc\" > " + dir + "/rc.part && mv " + dir + "/rc.part " + dir + "/rc",
      "printf '\\033]2;%s\\033\\\\' " + std::string(kEndedTitle),
      "exec sleep 600",
  };
  std::string script;
  for (const std::string& line : lines) script += line + "\n";
  // Kept in a file so that the quoted commands pass through one shell only; on the tmux command
  // line they would need a second layer of quoting.
  WriteFile(state_dir_ + "/run.sh", script);

  const RunResult started =
      Tmux({"new-session", "-d", "-x", std::to_string(kColumns), "-y", std::to_string(kRows), "-s",
            std::string(kSessionName), "sh " + ShellQuote(state_dir_ + "/run.sh")});
  started_ = started.exit_code == 0;
  if (!started_) {
    throw std::runtime_error("tmux new-session failed: " + started.err + started.out);
  }
  // Asked for now because the destructor needs the path after the server, which alone can answer,
  // is gone.
  socket_path_ = Query("#{socket_path}");
  Tmux({"pipe-pane", "-O", "-t", std::string(kTarget), "cat > " + ShellQuote(state_dir_ + "/raw")});
  // Releases the wrapper's waiting loop, so it has to come after pipe-pane.
  WriteFile(state_dir_ + "/piped", "");
}

TmuxSession::~TmuxSession() {
  if (!started_) return;
  Tmux({"kill-server"});
  // The server leaves its socket behind.
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
}

RunResult TmuxSession::Tmux(std::vector<std::string> args) const {
  // A socket name of its own gives the session a separate server, out of reach of any tmux the
  // user is running, and /dev/null as configuration keeps the user's settings out.
  std::vector<std::string> full = {"-L", socket_, "-f", "/dev/null"};
  full.insert(full.end(), args.begin(), args.end());
  RunOptions options;
  options.timeout = std::chrono::seconds(30);
  return RunProgram(TmuxPath(), full, options);
}

std::string TmuxSession::Capture() const {
  return Tmux({"capture-pane", "-p", "-t", std::string(kTarget)}).out;
}

StyledScreen TmuxSession::CaptureStyled() const {
  // The -e option keeps the colour and attribute sequences that StyledScreen reads.
  return StyledScreen(Tmux({"capture-pane", "-p", "-e", "-t", std::string(kTarget)}).out);
}

std::string TmuxSession::Query(std::string_view format) const {
  std::string out =
      Tmux({"display-message", "-p", "-t", std::string(kTarget), std::string(format)}).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void TmuxSession::ClearBellFlag() const {
  const std::string spare = std::string(kSessionName) + ":9";
  // Selecting a window clears its alert flags, but selecting the one already current does nothing,
  // so a spare window is needed to switch away to. It is created on the first call only, when the
  // program's window is the sole one.
  if (Query("#{session_windows}") == "1") Tmux({"new-window", "-d", "-t", spare, "sleep 600"});
  Tmux({"select-window", "-t", spare});
  Tmux({"select-window", "-t", std::string(kTarget)});
}

void TmuxSession::SendKeys(std::string_view keys, bool literal) const {
  std::vector<std::string> args = {"send-keys", "-t", std::string(kTarget)};
  // With -l tmux types the characters themselves; without it, a known name such as Enter is sent
  // as that key.
  if (literal) args.emplace_back("-l");
  args.emplace_back(keys);
  Tmux(args);
}

bool TmuxSession::WaitForText(std::string_view text, std::chrono::seconds deadline) const {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // The screen is looked at before the clock, so even a zero deadline gets one check. Rows are
    // separated by line ends, so text that wraps onto a second row is not found.
    if (Capture().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::optional<int> TmuxSession::WaitForExit(std::chrono::seconds deadline) const {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // The exit code file can appear before tmux has processed the last output, hence the wait for
    // the title as well. Checking the file first avoids starting tmux on each round while the
    // program runs.
    if (Ended() && Query("#{pane_title}") == kEndedTitle) {
      return std::atoi(ReadFile(state_dir_ + "/rc").c_str());
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// The wrapper writes the code to rc.part and renames it, so once rc exists it is complete.
bool TmuxSession::Ended() const { return Exists(state_dir_ + "/rc"); }

std::string TmuxSession::RawOutput(std::chrono::seconds deadline) const {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const std::string raw = ReadIfExists(state_dir_ + "/raw");
    const size_t title = raw.find(kEndedTitle);
    // Cuts at the ESC that opens the wrapper's title sequence, leaving the program's bytes alone:
    // "bye" followed by ESC]2;brdshufl-ended gives "bye".
    if (title != std::string::npos) return raw.substr(0, raw.rfind('\x1b', title));
    // The pipe writes this file separately from the screen, so it may lag behind; at the deadline
    // the bytes so far are returned uncut.
    if (std::chrono::steady_clock::now() >= end) return raw;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::string TmuxSession::SttyBefore() const { return ReadIfExists(state_dir_ + "/stty-before"); }
// Read this only after the program has ended by WaitForExit or Ended, as the shell creates the
// file before stty fills it.
std::string TmuxSession::SttyAfter() const { return ReadIfExists(state_dir_ + "/stty-after"); }

}  // namespace brdshufl::e2e
