/*
 * Runs the program under test as a child process and prepares the files it works on. Fixture
 * writes an installation into a directory and passes its runs to RunBrdshufl, which picks the
 * Windows program, a wrapped run or a plain one from environment variables. These routes all end
 * in RunProgram, which forks, feeds standard input and collects both outputs until they close or
 * the time is up. Afterwards the screen is adjusted so that the same expectations fit the
 * different routes. The remaining helpers give the stride of sampled sweeps and make records,
 * directory listings and lines to compare.
 */
#include "support/e2e.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace brdshufl::e2e {
namespace {

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

std::string BinaryPath() { return BRDSHUFL_BINARY; }
std::string SampleToolPath() { return BRDSHUFL_SAMPLE_TOOL; }

// The child gets a small fixed environment instead of a copy of the tests' own, so settings of the
// host do not leak into a run. `unset` is applied after `set`, so a name in both ends up absent.
std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& set,
    const std::vector<std::string>& unset) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", "/tmp"}, {"LANG", "C.UTF-8"}};
  for (const auto& variable : set) {
    // The old entry goes first, so that a name given here replaces the default; of two entries
    // with one name in `set`, the later wins.
    std::erase_if(env, [&](const auto& entry) { return entry.first == variable.first; });
    env.push_back(variable);
  }
  for (const auto& name : unset) {
    std::erase_if(env, [&](const auto& entry) { return entry.first == name; });
  }
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.emplace_back(name, value);
  }
  if (RunsWindowsProgram()) {
    // wine's own settings: its prefix and server, and quiet unless the tests' run says otherwise.
    for (const char* name : {"WINEPREFIX", "WINESERVER", "WINEDEBUG"}) {
      if (const char* value = std::getenv(name)) env.emplace_back(name, value);
    }
    if (std::getenv("WINEDEBUG") == nullptr) env.emplace_back("WINEDEBUG", "-all");
  }
  std::vector<std::string> strings;
  for (const auto& [name, value] : env) strings.push_back(name + "=" + value);
  return strings;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  // The pointers in `envp` point into these strings, so they have to stay alive and unchanged
  // until execve.
  std::vector<std::string> env_strings = ChildEnvironment(options.env, options.unset);

  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // The child must not keep the write end of its own standard input, or it would never see the
    // end of that input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    // A blocked signal stays blocked across fork and exec, so the mask is emptied; otherwise a
    // signal sent to the program might never reach it.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Exit code 126 stands for a directory that could not be entered, and 127 below for a program
    // that could not be started. _exit ends the child without running the exit handlers and buffer
    // flushes it inherited from the tests.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env_strings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  std::string_view pending_in = options.stdin_data;
  // With a callback, standard input stays open even once its data is used up, so a program reading
  // a key waits instead of meeting the end of input.
  const bool keep_stdin = static_cast<bool>(options.on_output);
  if (pending_in.empty() && !keep_stdin) {
    ::close(in[1]);
    in[1] = -1;
  } else {
    // A blocking write could hang both sides: the tests waiting for room in this pipe, the child
    // waiting for someone to read its output.
    SetNonBlocking(in[1]);
  }
  SetNonBlocking(out[0]);
  SetNonBlocking(err[0]);

  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  bool out_open = true, err_open = true;
  // The loop ends when both outputs are closed, not when the child exits, so output still in the
  // pipes at its end is not lost.
  while (out_open || err_open) {
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out[0], POLLIN, 0});
    if (err_open) fds.push_back({err[0], POLLIN, 0});
    // The input pipe is polled only while data is left; an idle pipe with room is always writable
    // and would turn the loop into a busy one.
    if (in[1] >= 0 && !pending_in.empty()) fds.push_back({in[1], POLLOUT, 0});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    // The wait is capped at 200 ms, so the callback below also gets its turn while the program is
    // silent. After an interrupted poll the revents are still 0 and the round does nothing.
    if (::poll(fds.data(), fds.size(), static_cast<int>(std::min<long>(left.count(), 200))) < 0 &&
        errno != EINTR) {
      break;
    }
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == in[1]) {
        const ssize_t n = ::write(in[1], pending_in.data(), pending_in.size());
        // The pipe may take only part of the data: if 65536 of 100000 bytes go in, the other 34464
        // wait for a later round.
        if (n > 0) pending_in.remove_prefix(static_cast<size_t>(n));
        if (n < 0 || (pending_in.empty() && !keep_stdin)) {
          ::close(in[1]);
          in[1] = -1;
        }
        continue;
      }
      char buffer[65536];
      const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      if (n > 0) {
        (p.fd == out[0] ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        (p.fd == out[0] ? out_open : err_open) = false;
      }
    }
    // The callback gets the whole output so far, not just the new part, and is called again in
    // later rounds, so it has to remember for itself whether it has already acted.
    if (keep_stdin) options.on_output(pid, result.out);
  }
  if (in[1] >= 0) ::close(in[1]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal is reported as a shell does it: 130 for SIGINT (2), 137 for SIGKILL (9),
  // which is also what a run stopped at the deadline normally shows.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

namespace {

constexpr const char* kWrapperVariable = "BRDSHUFL_E2E_WRAPPER";

std::vector<std::string> WrapperWords() {
  std::vector<std::string> words;
  const char* wrapper = std::getenv(kWrapperVariable);
  if (wrapper == nullptr) return words;
  std::istringstream in(wrapper);
  // The words are split at white space alone; quotes have no meaning, so a path with a blank in it
  // cannot be given.
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool IsFullCompress(const std::vector<std::string>& args) {
  return args.size() == 1 && (args[0] == "/C" || args[0] == "/c");
}

constexpr const char* kWindowsVariable = "BRDSHUFL_E2E_WINDOWS";

std::vector<std::string> WindowsWords() {
  std::vector<std::string> words;
  const char* command = std::getenv(kWindowsVariable);
  if (command == nullptr) return words;
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement is not itself searched again.
  // `from` must not be empty, as an empty string is found everywhere and the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The text of BRDSHUFL_FAULT (N:ERROR:TEXT) with each host path in it as the Windows program
// names it in its locations: Z: before it, "/" kept.
std::string WindowsFaultSetting(const std::string& value) {
  // Only the text after the second colon is changed: "5:101:/tmp/a /tmp/b" becomes "5:101:Z:/tmp/a
  // Z:/tmp/b". A value with fewer than two colons is returned as it is.
  const size_t first = value.find(':');
  const size_t second = first == std::string::npos ? first : value.find(':', first + 1);
  if (second == std::string::npos) return value;
  std::string text = value.substr(second + 1);
  if (text.starts_with('/')) text.insert(0, "Z:");
  ReplaceAll(text, " /", " Z:/");
  return value.substr(0, second + 1) + text;
}

// A run of the Windows program: its setting of host paths given as Z: paths, and the screen
// with the Z: paths it shows as host paths again.
RunResult RunWindowsProgram(std::vector<std::string> words, const std::vector<std::string>& args,
                            RunOptions options) {
  std::vector<std::pair<std::string, std::string>> given;  // host path, Z: path
  for (auto& [name, value] : options.env) {
    if ((name == "QUICK" || name.starts_with("DOSDRIVE_")) && value.starts_with('/')) {
      // Both forms are kept, so that the screen can be turned back into host paths after the run.
      given.emplace_back(value, ProgramPath(value));
      value = given.back().second;
    } else if (name == "BRDSHUFL_FAULT") {
      value = WindowsFaultSetting(value);
    }
  }
  const std::string program = words.front();
  words.erase(words.begin());
  words.insert(words.end(), args.begin(), args.end());
  RunResult result = RunProgram(program, words, options);
  // wine itself can fail to start a program on a busy machine (its server not answering in
  // time): no screen and exit code 1, with or without lines of its own on standard error. The
  // program never ends so (its banner comes first), so such a run is tried again, up to three
  // times in all; failing still, wine's lines are kept to show why.
  const auto wine_failed = [](const RunResult& run) {
    return run.exit_code == 1 && run.out.empty() &&
           run.err.find("wine: Read access denied for device") == std::string::npos;
  };
  constexpr int kWineTries = 3;
  // The run above counts as the first try, so at most two more follow, each with the full timeout
  // of `options`.
  for (int tries = 1; tries < kWineTries && wine_failed(result); ++tries) {
    result = RunProgram(program, words, options);
  }
  const bool keep_wine_lines = wine_failed(result);
  // Longest first, so that a path is not taken for the directory it starts with.
  std::sort(given.begin(), given.end(),
            [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
  for (std::string* text : {&result.out, &result.err}) {
    for (const auto& [host, windows] : given) ReplaceAll(*text, windows, host);
    // The pairs above have backslashes, so paths written with "/", such as those
    // WindowsFaultSetting makes, are still left for this step.
    ReplaceAll(*text, "Z:/", "/");
  }
  // Standard error is a text stream of the C++ library, whose lines end in CR LF on Windows.
  ReplaceAll(result.err, "\r\n", "\n");
  std::string err;
  for (size_t pos = 0; pos < result.err.size();) {
    // A last line without a line feed ends at the end of the text: for "ab\ncd" the ends are 3 and
    // 5. The loop body runs only on text that is not empty, so size() - 1 cannot wrap.
    const size_t end = std::min(result.err.find('\n', pos), result.err.size() - 1) + 1;
    const std::string_view line = std::string_view(result.err).substr(pos, end - pos);
    if (keep_wine_lines || !line.starts_with("wine: ")) err += line;
    pos = end;
  }
  result.err = std::move(err);
  return result;
}

}  // namespace

bool FullCompressIsWrapped() { return !RunsWindowsProgram() && !WrapperWords().empty(); }

bool RunsWindowsProgram() { return std::getenv(kWindowsVariable) != nullptr; }

namespace {

uint64_t SettingOf(const char* name, uint64_t fallback) {
  const char* value = std::getenv(name);
  // Unset, not a number and 0 all lead to the fallback, so a stride is never 0 and can be divided
  // by.
  const uint64_t number = value == nullptr ? 0 : std::strtoull(value, nullptr, 10);
  return number == 0 ? fallback : number;
}

}  // namespace

uint64_t SweepStride() { return SettingOf("BRDSHUFL_E2E_SWEEP_STRIDE", 1); }

// The start is held within the first stride: a start of 9 with a stride of 4 becomes 4.
uint64_t SweepStart() { return std::min(SettingOf("BRDSHUFL_E2E_SWEEP_START", 1), SweepStride()); }

uint64_t SampledPoints(uint64_t points) {
  // A sample's share, less one for where it starts.
  const uint64_t stride = SweepStride();
  // With a stride of 7, 100 points give 14 - 1 = 13. For 5 points the share is 0, and the min
  // keeps the unsigned subtraction from wrapping.
  return stride == 1 ? points : points / stride - std::min<uint64_t>(points / stride, 1);
}

bool IsWindowsLockFile(const std::string& path) {
  return RunsWindowsProgram() && std::filesystem::path(path).filename() == "BRDSHUFL.LCK";
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names = test_support::ListDir(dir);
  // The lock file is dropped only in runs of the Windows program, so one list of expected names
  // serves both programs.
  std::erase_if(names, [](const std::string& name) { return IsWindowsLockFile(name); });
  return names;
}

std::vector<std::pair<std::string, std::string>> SnapshotTree(const std::string& dir) {
  auto files = test_support::SnapshotTree(dir);
  std::erase_if(files, [](const auto& file) { return IsWindowsLockFile(file.first); });
  return files;
}

std::string ProgramPath(const std::string& host_path) {
  // In a Windows run "/tmp/QBBS" becomes "Z:\tmp\QBBS"; relative paths, and any path in other
  // runs, pass unchanged.
  if (!RunsWindowsProgram() || !host_path.starts_with('/')) return host_path;
  std::string path = "Z:" + host_path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

RunResult WithoutUnseenProcesses(RunResult run) {
  static const std::regex unseen("(^|\n) *[0-9]+ Process(es)? Could Not Be Looked At\n");
  // The match takes in the line feed before the line, and $1 puts it back, so that the
  // neighbouring lines are not joined: "A\n 3 Processes Could Not Be Looked At\nB\n" becomes
  // "A\nB\n".
  run.out = std::regex_replace(run.out, unseen, "$1");
  return run;
}

RunResult RunBrdshufl(const std::vector<std::string>& args, const RunOptions& options) {
  if (std::vector<std::string> words = WindowsWords(); !words.empty()) {
    return RunWindowsProgram(std::move(words), args, options);
  }
  std::vector<std::string> words = WrapperWords();
  // The wrapper is used only for a lone /C or /c; with any further argument the program runs
  // without it.
  if (words.empty() || !IsFullCompress(args)) {
    return WithoutUnseenProcesses(RunProgram(BinaryPath(), args, options));
  }
  const std::string wrapper = words.front();
  words.erase(words.begin());
  // The wrapper's own words come first, then the program, then its arguments, so the wrapper
  // starts the program itself.
  words.push_back(BinaryPath());
  words.insert(words.end(), args.begin(), args.end());
  RunOptions wrapped = options;
  // A wrapped run gets twenty times the time, set on a copy so that the caller's options stay as
  // they are.
  wrapped.timeout *= 20;
  return WithoutUnseenProcesses(RunProgram(wrapper, words, wrapped));
}

AreaConfigRecord MakeAreaRecord(std::string_view name, int seed) {
  AreaConfigRecord record;
  for (size_t i = 0; i < record.Bytes.size(); ++i) {
    // The filler differs from record to record, so a moved or mixed-up record shows: seed 2 gives
    // 62 + 21 = 83 at byte 3. Seeds 256 apart would give the same bytes.
    record.Bytes[i] = static_cast<uint8_t>((static_cast<size_t>(seed) * 31 + i * 7) & 0xFF);
  }
  // The name is set after the filler, which would otherwise overwrite it.
  record.SetName(name);
  return record;
}

std::string AreaFileBytes(const std::vector<std::string>& names, size_t slots) {
  std::string bytes;
  for (size_t i = 0; i < slots; ++i) {
    // Slots beyond the names get an empty name but keep their own filler; names beyond `slots` are
    // left out.
    bytes += RecordBytes(MakeAreaRecord(i < names.size() ? names[i] : "", static_cast<int>(i)));
  }
  return bytes;
}

Fixture::Fixture(const TempDir& dir) : quick_(dir / "QBBS"), work_(dir / "WORK") {
  std::filesystem::create_directories(quick_);
  std::filesystem::create_directories(work_);
}

void Fixture::WriteConfig() { WriteFile(QuickFile("QUICKCFG.DAT"), RecordBytes(config_)); }

void Fixture::WriteAreas(const std::vector<std::string>& names, size_t slots) {
  WriteFile(QuickFile("MSGCFG.DAT"), AreaFileBytes(names, slots));
}

void Fixture::WriteAreasBbs(std::string_view text) { WriteFile(QuickFile("AREAS.BBS"), text); }

void Fixture::WriteHeaders(const std::vector<MsgHeaderRecord>& headers) {
  std::string bytes;
  for (const auto& header : headers) bytes += RecordBytes(header);
  WriteFile(QuickFile("MSGHDR.BBS"), bytes);
}

void Fixture::WriteBasic(const std::vector<std::string>& names) {
  WriteConfig();
  WriteHeaders({});
  WriteAreas(names);
  WriteFile(QuickFile("COMBINED.BBS"), "");
}

RunResult Fixture::Run(const std::vector<std::string>& args, RunOptions options) const {
  if (options.cwd.empty()) options.cwd = work_;
  // A QUICK given by the caller wins, even an empty one. To run without the variable, name it in
  // `unset`, which ChildEnvironment applies after this entry.
  if (std::none_of(options.env.begin(), options.env.end(),
                   [](const auto& entry) { return entry.first == "QUICK"; })) {
    options.env.emplace_back("QUICK", quick_);
  }
  return RunBrdshufl(args, options);
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    // A final line feed adds no empty line: "a\nb" and "a\nb\n" both give two lines, while "a\n\n"
    // gives "a" and "". A CR before the line feed stays in the line.
    const size_t end = std::min(text.find('\n', pos), text.size());
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

}  // namespace brdshufl::e2e
