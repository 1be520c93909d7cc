// Support for end-to-end tests: each case builds an installation in a fresh temporary
// directory, runs the built program on it and checks its exit code, screen text and files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/scratch.h"
#include "core/area_config.h"
#include "core/system_config.h"
#include "msgbase/msg_header.h"

namespace brdshufl::e2e {

using test_support::Exists;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// True for the lock file that the Windows program keeps in the QuickBBS directory between runs
// (BRDSHUFL.LCK, which holds nothing), when the runs are of the Windows program: the Linux
// program locks the directory itself and leaves no such file, so the tests look past it.
bool IsWindowsLockFile(const std::string& path);
// test_support's ListDir and SnapshotTree without the Windows program's lock file.
std::vector<std::string> ListDir(const std::string& dir);
std::vector<std::pair<std::string, std::string>> SnapshotTree(const std::string& dir);

struct RunOptions {
  std::string cwd;
  // Variables set on top of a small clean environment (PATH, HOME, LANG=C.UTF-8); a variable
  // given with an empty value is set empty. `unset` names variables to leave out.
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset;
  std::string stdin_data;  // fed to standard input, which then ends (unless on_output is set)
  std::chrono::seconds timeout{60};
  // Called whenever output has arrived, with the program's process id and its standard output
  // so far, for tests that act on what the program shows (a signal at its question, say).
  // While it is set, standard input stays open until the program ends.
  std::function<void(pid_t pid, const std::string& out)> on_output;
};

struct RunResult {
  int exit_code = -1;  // the exit code, or 128 + signal number when killed
  std::string out;     // standard output: the screen
  std::string err;     // standard error
  bool timed_out = false;
};

// The environment of a program a test runs, as NAME=VALUE strings: a small clean one (PATH,
// HOME, LANG=C.UTF-8, and the sanitizer options of the test's own environment) with `set`
// added over it in order, a later value of a name replacing an earlier one, and `unset` left
// out.
std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& set,
    const std::vector<std::string>& unset);

// The path of the built program.
std::string BinaryPath();
// The path of the built sample-installation generator.
std::string SampleToolPath();

// Runs `program` with `args`; standard output and error are pipes.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options);
// `run` without the line that counts the processes the open-files check could not look at: that
// count depends on what else runs on the machine (a test running a program as another user
// beside this one), not on the run. RunBrdshufl leaves it out of every run.
RunResult WithoutUnseenProcesses(RunResult run);
// Runs the built brdshufl. When BRDSHUFL_E2E_WRAPPER holds a command line (an absolute program
// path and its arguments, for instance a valgrind command), each full /C run goes through it.
// When BRDSHUFL_E2E_WINDOWS holds one, every run is of the Windows program instead (see below).
RunResult RunBrdshufl(const std::vector<std::string>& args, const RunOptions& options);
// True when full /C runs go through BRDSHUFL_E2E_WRAPPER.
bool FullCompressIsWrapped();

// ---- Sweeps ---------------------------------------------------------------------------------
// A sweep stops a run at each of its operations in turn: 1, 2, 3, ... With
// BRDSHUFL_E2E_SWEEP_STRIDE=K (for the Windows program, whose every run starts wine) it samples
// them: every K-th from BRDSHUFL_E2E_SWEEP_START (1 to K, default 1) on, and still the run that
// ends before its stop.
uint64_t SweepStart();
uint64_t SweepStride();
// The points a sampled sweep reaches of `points` operations, for checks that a sweep reached
// as many as it should.
uint64_t SampledPoints(uint64_t points);

// ---- The Windows program ---------------------------------------------------------------------
// BRDSHUFL_E2E_WINDOWS holds the command line that runs the Windows program under wine, its
// absolute paths split at blanks ("/usr/lib/wine/wine64 /src/build-windows64/brdshufl.exe").
// Then RunBrdshufl runs that on the same installations; the host paths in QUICK, the DOSDRIVE_X
// variables and the text of BRDSHUFL_FAULT reach it as the Z: paths wine gives them
// (/tmp/x/QBBS as Z:\tmp\x\QBBS), and the Z: paths it shows are shown back as the host paths
// they are, so that the expectations of a test hold for both programs; wine's own lines are
// dropped from standard error.

// True when the runs are of the Windows program.
bool RunsWindowsProgram();
// `host_path` as the program under test names it: Z: and "\" for the Windows program, as it
// stands for the Linux one.
std::string ProgramPath(const std::string& host_path);
// Skips a test that rests on what only the Linux program has (a signal, an unprivileged user,
// a terminal, a file mode), saying why.
#define BRDSHUFL_SKIP_FOR_WINDOWS(reason)                                                     \
  do {                                                                                        \
    if (::brdshufl::e2e::RunsWindowsProgram()) GTEST_SKIP() << "Windows program: " << reason; \
  } while (false)

// An area record whose bytes past the name follow a pattern of `seed`, so that a test can see
// that a record was moved whole.
AreaConfigRecord MakeAreaRecord(std::string_view name, int seed);
// The bytes of 200 (or `slots`) records: names[i] for board i + 1, "" for an empty slot.
std::string AreaFileBytes(const std::vector<std::string>& names, size_t slots = kBoardSlots);

template <typename Record>
std::string RecordBytes(const Record& record) {
  return std::string(reinterpret_cast<const char*>(record.Bytes.data()), record.Bytes.size());
}

// A small installation: a QuickBBS directory QBBS and a work directory WORK (the current
// directory of the run) inside a TempDir.
class Fixture {
 public:
  explicit Fixture(const TempDir& dir);

  const std::string& quick() const { return quick_; }
  const std::string& work() const { return work_; }
  std::string QuickFile(std::string_view name) const { return quick_ + "/" + std::string(name); }
  std::string WorkFile(std::string_view name) const { return work_ + "/" + std::string(name); }

  SystemConfigRecord& config() { return config_; }
  // Writes QUICKCFG.DAT from config().
  void WriteConfig();
  // Writes MSGCFG.DAT: names[i] for board i + 1, "" for an empty slot, in `slots` records.
  void WriteAreas(const std::vector<std::string>& names, size_t slots = kBoardSlots);
  void WriteAreasBbs(std::string_view text);
  void WriteHeaders(const std::vector<MsgHeaderRecord>& headers);
  // QUICKCFG.DAT, an empty MSGHDR.BBS, an empty COMBINED.BBS and MSGCFG.DAT with `names`.
  void WriteBasic(const std::vector<std::string>& names);

  // Runs brdshufl with QUICK set to the QuickBBS directory, in the work directory.
  RunResult Run(const std::vector<std::string>& args, RunOptions options = {}) const;

 private:
  std::string quick_;
  std::string work_;
  SystemConfigRecord config_;
};

// The lines of `text`, split at "\n".
std::vector<std::string> Lines(std::string_view text);

}  // namespace brdshufl::e2e
