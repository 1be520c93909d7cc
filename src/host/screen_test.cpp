/*
 * Checks which rendering MakeStandardScreen picks by pointing descriptor 1 at something the test
 * can read back. ShowWithStdoutOn swaps the descriptor, runs a callback on a fresh screen and
 * swaps it back. The plain cases use a temporary file and compare the whole output; the terminal
 * cases use a pseudo-terminal and look for single sequences.
 */
#include "host/screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace brdshufl::host {
namespace {

// The lambda owns its copy of the map, so the lookup may outlive the argument. A name that is
// absent gives an empty string, just like a variable set to nothing.
EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) {
    const auto it = vars.find(std::string(name));
    return it == vars.end() ? std::string() : it->second;
  };
}

// Runs `show` on the standard screen for `env` with standard output on `fd`.
void ShowWithStdoutOn(int fd, const EnvLookup& env, const std::function<void(Screen&)>& show) {
  // Text the test program still holds in stdio's buffer must leave first, or it would end up in
  // `fd`.
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::dup2(fd, STDOUT_FILENO), STDOUT_FILENO);
  {
    // The inner block destroys the screen while descriptor 1 still leads to `fd`, so output from
    // its destructor is caught as well.
    const std::unique_ptr<Screen> screen = MakeStandardScreen(env);
    show(*screen);
    screen->Finish();
  }
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
}

// Byte 0x16 shows which character set was chosen: it becomes U+25AC in UTF-8 and "-" otherwise.
// Colour 15 shows whether colour sequences are sent.
void ShowSample(Screen& screen) {
  screen.SetColour(15);
  screen.Write("\x16 Reading");
  screen.NewLine();
}

struct PlainCase {
  const char* name;
  std::map<std::string, std::string> env;
  const char* out;
};

class StandardScreenPlainTest : public ::testing::TestWithParam<PlainCase> {};

// Standard output that is not a terminal gets plain text, in UTF-8 when the locale says so.
TEST_P(StandardScreenPlainTest, RendersPlainText) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ShowWithStdoutOn(::fileno(file), Env(GetParam().env), ShowSample);
  std::string out(256, '\0');
  // Reads from offset 0 whatever the file position is; the screen's writes have left that at the
  // end.
  const ssize_t n = ::pread(::fileno(file), out.data(), out.size(), 0);
  std::fclose(file);
  ASSERT_GE(n, 0);
  out.resize(static_cast<size_t>(n));
  EXPECT_EQ(out, GetParam().out);
}

// The case name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StandardScreenPlainTest,
    ::testing::Values(
        PlainCase{"TermIgnored", {{"TERM", "xterm"}, {"LANG", "C.UTF-8"}}, "\u25ac Reading\n"},
        PlainCase{"NoLocale", {{"TERM", "xterm"}}, "- Reading\n"},
        PlainCase{"LcAllFirst", {{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, "- Reading\n"},
        PlainCase{
            "LcCtypeBeforeLang", {{"LC_CTYPE", "de_DE.utf8"}, {"LANG", "C"}}, "\u25ac Reading\n"},
        PlainCase{"LangAnyCase", {{"LANG", "en_GB.Utf-8"}}, "\u25ac Reading\n"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// A pseudo-terminal in raw mode, so that what the screen writes arrives unchanged.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    // On failure `slave_` stays -1, which ok() reports; the destructor still closes a master that
    // was opened.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    termios mode{};
    // Raw mode turns output processing off; with it on, the terminal could turn each line feed
    // into a carriage return and a line feed.
    if (slave_ >= 0 && ::tcgetattr(slave_, &mode) == 0) {
      ::cfmakeraw(&mode);
      ::tcsetattr(slave_, TCSANOW, &mode);
    }
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }

  // What has arrived on the terminal so far.
  std::string Drain() {
    std::string out;
    pollfd ready{master_, POLLIN, 0};
    char buffer[1024];
    // The screen has written everything before this is called: wait only for the first bytes.
    while (::poll(&ready, 1, out.empty() ? 200 : 0) == 1 && (ready.revents & POLLIN) != 0) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// Each case runs on its own pseudo-terminal, so nothing left over from one case can satisfy the
// next.
TEST(StandardScreenTerminalTest, TerminalGetsSequencesUnlessDumb) {
  struct Case {
    std::map<std::string, std::string> env;
    bool escapes;
    bool colour;
  };
  for (const Case& c : {Case{{{"TERM", "xterm"}}, true, true},
                        Case{{{"TERM", "xterm"}, {"NO_COLOR", "1"}}, true, false},
                        Case{{{"TERM", "xterm"}, {"NO_COLOR", ""}}, true, true},
                        Case{{{"TERM", "dumb"}}, false, false}}) {
    PseudoTerminal terminal;
    // Skipping leaves the whole test, not just this case.
    if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal";
    ShowWithStdoutOn(terminal.slave(), Env(c.env), [](Screen& screen) {
      screen.ClearScreen();
      ShowSample(screen);
    });
    const std::string out = terminal.Drain();
    const std::string term = c.env.at("TERM");
    EXPECT_NE(out.find("Reading"), std::string::npos) << term << ": " << out;
    EXPECT_EQ(out.find("\x1b[2J") != std::string::npos, c.escapes) << term << ": " << out;
    // Colour 15 is bright white: 90 + 7 = 97. An empty NO_COLOR counts as not set, so the third
    // case expects colour.
    EXPECT_EQ(out.find("\x1b[0;97m") != std::string::npos, c.colour) << term << ": " << out;
  }
}

}  // namespace
}  // namespace brdshufl::host
