// The guard of an installation: one run at a time, no import while another program holds the
// files open, and the export's work files, each left whole and an edited list kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/area_order.h"
#include "support/undo_state.h"

namespace brdshufl::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBusy = "Another BRDSHUFL Is Working On This Installation";
constexpr const char* kNothingChanged = "Nothing Has Been Changed";
constexpr const char* kCloseIt = "Close It (Stop The BBS), Then Run BRDSHUFL Again";
constexpr const char* kReady = "QuickBBS Message Base Is Ready For Use!";
constexpr const char* kAsBefore = "The Installation Is As It Was Before The Import";
constexpr const char* kKept = "Your Edited MSGCFG.IDX Is Kept As MSGCFG.BAK";

// Waits up to `limit` for `done`; returns whether it came.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Whether another process holds a lock on `dir` that keeps out a shared one: a run that changes
// the installation is under way.
bool ExclusivelyLocked(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

// A program running beside the test, its output thrown away, ended (SIGKILL) with the object.
// When `held` is given, the program is started with descriptor 3 open on that file, as a BBS or
// an editor keeps the file it works on.
class Background {
 public:
  Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& held = {}, const std::string& cwd = {}) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    const int null = ::open("/dev/null", O_RDWR);
    for (const int fd : {0, 1, 2}) ::dup2(null, fd);
    if (!held.empty()) {
      const int fd = ::open(held.c_str(), O_RDONLY);
      if (fd < 0 || ::dup2(fd, 3) != 3) ::_exit(126);
    }
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> strings = env;
    std::vector<char*> envp;
    for (std::string& entry : strings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ~Background() { Stop(); }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  pid_t pid() const { return pid_; }
  // Whether the program has ended (it is then reaped).
  bool Ended() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Whether process `pid` has a descriptor open on `path` (by its device and inode).
bool HoldsOpen(pid_t pid, const std::string& path) {
  std::error_code error;
  const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(fd_dir, error)) {
    if (fs::equivalent(entry.path(), path, error)) return true;
  }
  return false;
}

class Guard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SampleToolPath().empty()) GTEST_SKIP() << "no sample tool";
    inst_.emplace(dir_, std::vector<std::string>{"--seed", "7", "--areas", "12", "--messages", "40",
                                                 "--users", "3", "--menus", "2"});
    before_ = inst_->Files();
    fs::create_directory(links());
  }

  // Where the holders find a second name of each file they hold, as a bind mount or a drive
  // mapping gives one: the host's table names the file by that name, not by the installation's.
  std::string links() const { return inst_->root() + "/LINKS"; }

  // A program that holds `file` (a path below the QuickBBS directory) open under a second name.
  std::unique_ptr<Background> Hold(const std::string& file) {
    const std::string second = links() + "/" + std::to_string(++held_) + ".LNK";
    EXPECT_EQ(::link((inst_->quick() + "/" + file).c_str(), second.c_str()), 0) << file;
    auto holder = std::make_unique<Background>(std::vector<std::string>{"/bin/sleep", "300"},
                                               ChildEnvironment({}, {}), second);
    EXPECT_TRUE(WaitFor([&] { return HoldsOpen(holder->pid(), inst_->quick() + "/" + file); }))
        << file;
    return holder;
  }

  void ExpectUnchangedSince(const TreeFacts& tree, const RunResult& run) {
    EXPECT_EQ(EveryEntry(inst_->root()), tree) << run.out;
  }

  TempDir dir_;
  std::optional<SampleCase> inst_;
  InstallationFiles before_;
  int held_ = 0;
};

// While a /C is held at work by the fault seam (after its undo material is made, as a slow disk
// would hold it), a second run of each switch stops at once; the /C then completes and can be
// undone.
TEST_F(Guard, ASecondRunOfEachSwitchStopsAtOnceWhileACompressWorks) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "the test sees the run's lock through flock(2); the Windows lock is LockFileEx on "
      "BRDSHUFL.LCK");
  const std::string slowed = "create " + inst_->quick() + "/MSG/MSGIDX.BBS";
  const int delay_ms = FullCompressIsWrapped() ? 20000 : 5000;
  std::optional<RunResult> first;
  std::thread worker([&] {
    first = inst_->Run({"/C"},
                       {{"BRDSHUFL_FAULT", "1:DELAY=" + std::to_string(delay_ms) + ":" + slowed}});
  });
  const bool at_work = WaitFor(
      [&] { return ExclusivelyLocked(inst_->quick()) && Exists(inst_->quick() + "/BRDSHUFL.UND"); },
      std::chrono::milliseconds(delay_ms));
  EXPECT_TRUE(at_work) << "the /C never held the installation";

  if (at_work) {
    for (const char* second : {"/C", "/I", "/O", "/U", "/V", "/P", "/L"}) {
      SCOPED_TRACE(second);
      const RunResult run = inst_->Run({second});
      EXPECT_EQ(run.exit_code, std::string(second) == "/V" ? 10 : 0) << run.out;
      EXPECT_TRUE(ScreenHasLines(run.out, {kBusy, kNothingChanged}));
      EXPECT_EQ(Lines(run.out).back(), kNothingChanged);
    }
    EXPECT_TRUE(ExclusivelyLocked(inst_->quick())) << "the /C ended before the second runs did";
    EXPECT_FALSE(Exists(inst_->work() + "/MSGCFG.BAK"));
  }
  worker.join();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->exit_code, 0) << first->out;
  EXPECT_TRUE(ScreenHasLine(first->out, kReady)) << first->out;
  EXPECT_EQ(inst_->Material(), MaterialState::kComplete);

  const RunResult undo = inst_->Run({"/U"});
  EXPECT_TRUE(ScreenHasLine(undo.out, kAsBefore)) << undo.out;
  EXPECT_EQ(inst_->Files(), before_);
}

// The kernel drops the lock of a run that is killed: the next run goes ahead and puts the
// installation back.
TEST_F(Guard, AKilledRunLeavesNoLock) {
  const RunResult killed = inst_->Run(
      {"/C"}, {{"BRDSHUFL_FAULT", "1:KILL:create " + inst_->quick() + "/MSG/MSGIDX.BBS"}});
  ASSERT_EQ(killed.exit_code, 128 + SIGKILL) << killed.out;
  EXPECT_FALSE(ExclusivelyLocked(inst_->quick()));

  const RunResult undo = inst_->Run({"/U"});
  EXPECT_FALSE(ScreenHasLine(undo.out, kBusy));
  EXPECT_TRUE(ScreenHasLine(undo.out, kAsBefore)) << undo.out;
  EXPECT_EQ(inst_->Files(), before_);
}

// Where the file system keeps no locks, the run goes on and says so once.
TEST_F(Guard, NoLockOnTheFileSystemIsSaidAndTheRunGoesOn) {
  const RunResult run = inst_->Run({"/C"}, {{"BRDSHUFL_FAULT", "1:ENOLCK:lock "}});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(ScreenHasLine(run.out, kReady));
  EXPECT_TRUE(
      ScreenHasLine(run.out, "No Lock On This File System: Make Sure No Other BRDSHUFL Runs"));
}

struct HeldCase {
  std::string label;
  std::string file;  // below the QuickBBS directory
  std::string name;  // as the stop names it
};

class GuardHeldFile : public Guard, public ::testing::WithParamInterface<HeldCase> {};

// A program holding any file of the installation open stops /C before anything changes; it is
// found though it opened the file under another name.
TEST_P(GuardHeldFile, StopsTheCompressBeforeAnythingChanges) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux process holding a file is found through /proc; wine sees the handles of its own "
      "programs only");
  const HeldCase& c = GetParam();
  const auto holder = Hold(c.file);
  const TreeFacts tree = EveryEntry(inst_->root());

  const RunResult run = inst_->Run({"/C"});

  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(ScreenHasLines(
      run.out, {c.name + " Is Open In Process " + std::to_string(holder->pid()) + " (sleep)",
                kCloseIt, kNothingChanged}));
  ExpectUnchangedSince(tree, run);
}

INSTANTIATE_TEST_SUITE_P(Files, GuardHeldFile,
                         ::testing::Values(HeldCase{"SystemConfig", "QUICKCFG.DAT", "QUICKCFG.DAT"},
                                           HeldCase{"AreaConfig", "MSGCFG.DAT", "MSGCFG.DAT"},
                                           HeldCase{"AreasList", "AREAS.BBS", "AREAS.BBS"},
                                           HeldCase{"Combined", "COMBINED.BBS", "COMBINED.BBS"},
                                           HeldCase{"Headers", "MSG/MSGHDR.BBS", "MSGHDR.BBS"},
                                           HeldCase{"Index", "MSG/MSGIDX.BBS", "MSGIDX.BBS"},
                                           HeldCase{"ToIndex", "MSG/MSGTOIDX.BBS", "MSGTOIDX.BBS"},
                                           HeldCase{"Info", "MSG/MSGINFO.BBS", "MSGINFO.BBS"},
                                           HeldCase{"Texts", "MSG/MSGTXT.BBS", "MSGTXT.BBS"},
                                           HeldCase{"LastRead", "MSG/LASTREAD.BBS", "LASTREAD.BBS"},
                                           HeldCase{"Menu", "MENUS/MAIN.MNU", "MAIN.MNU"}),
                         CaseLabel<HeldCase>);

// /I, /P and /U stop as /C does; /V lists the holder as a note and checks on.
TEST_F(Guard, EveryModeThatLooksStopsAndTheCheckNotes) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux process holding a file is found through /proc; wine sees the handles of its own "
      "programs only");
  ASSERT_EQ(inst_->Run({"/O"}).exit_code, 0);
  const auto holder = Hold("MSG/MSGHDR.BBS");
  const std::string held =
      "MSGHDR.BBS Is Open In Process " + std::to_string(holder->pid()) + " (sleep)";
  for (const char* mode : {"/I", "/P"}) {
    SCOPED_TRACE(mode);
    const TreeFacts tree = EveryEntry(inst_->root());
    const RunResult run = inst_->Run({mode});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(ScreenHasLines(run.out, {held, kCloseIt, kNothingChanged}));
    ExpectUnchangedSince(tree, run);
  }

  const RunResult check = inst_->Run({"/V"});
  EXPECT_EQ(check.exit_code, 0) << check.out;
  EXPECT_TRUE(ScreenHasLine(check.out, "  " + held));

  holder->Stop();
  ASSERT_TRUE(ScreenHasLine(inst_->Run({"/I"}).out, kReady));
  const auto again = Hold("MSG/MSGHDR.BBS");
  const TreeFacts tree = EveryEntry(inst_->root());
  const RunResult undo = inst_->Run({"/U"});
  EXPECT_TRUE(ScreenHasLines(
      undo.out, {"MSGHDR.BBS Is Open In Process " + std::to_string(again->pid()) + " (sleep)",
                 kCloseIt, kNothingChanged}));
  ExpectUnchangedSince(tree, undo);
}

// A file that is no file of the installation stops nothing; the variable skips the look, and
// says so.
TEST_F(Guard, AnUnrelatedFileStopsNothingAndTheVariableSkipsTheLook) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux process holding a file is found through /proc; wine sees the handles of its own "
      "programs only");
  WriteFile(inst_->quick() + "/NOTES.TXT", "the sysop's notes\n");
  {
    const auto holder = Hold("NOTES.TXT");
    const RunResult run = inst_->Run({"/C"});
    EXPECT_TRUE(ScreenHasLine(run.out, kReady)) << run.out;
    ASSERT_TRUE(ScreenHasLine(inst_->Run({"/U"}).out, kAsBefore));
  }
  const auto holder = Hold("MSG/MSGHDR.BBS");
  const RunResult run = inst_->Run({"/C"}, {{"BRDSHUFL_IGNORE_OPEN_FILES", "1"}});
  EXPECT_TRUE(ScreenHasLine(run.out, kReady)) << run.out;
  EXPECT_TRUE(ScreenHasLine(
      run.out, "BRDSHUFL_IGNORE_OPEN_FILES Is Set: No Program Holding The Files Was Looked For"));
  EXPECT_EQ(run.out.find("Is Open In Process"), std::string::npos);
}

// A user who is not root cannot look at root's processes; the check says how many it missed.
TEST_F(Guard, ProcessesThatCouldNotBeLookedAtAreCounted) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "a Linux process holding a file is found through /proc; wine sees the handles of its own "
      "programs only");
  if (::geteuid() != 0 || !Exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs root and setpriv";
  const auto holder = Hold("MSG/MSGHDR.BBS");
  RunOptions options;
  options.cwd = inst_->work();
  options.env = {{"QUICK", inst_->quick()}};
  const RunResult run =
      RunProgram("/usr/bin/setpriv",
                 {"--reuid=65534", "--regid=65534", "--clear-groups", BinaryPath(), "/V"}, options);
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("\n  [0-9]+ Process(es)? Could Not Be Looked "
                                                    "At\n")))
      << run.out;
  EXPECT_EQ(run.out.find("Is Open In Process"), std::string::npos) << run.out;
}

// Debian's DOS emulator keeps a host file open exactly while its DOS program does: a DOS
// COPY CON waiting for its text holds the new menu file open, and the import stops.
TEST_F(Guard, ADosEmulatorHoldingAMenuFileStopsTheImport) {
  BRDSHUFL_SKIP_FOR_WINDOWS("dosbox is a Linux process, whose open files wine does not see");
  const std::string dosbox = "/usr/bin/dosbox";
  if (!Exists(dosbox)) GTEST_SKIP() << "dosbox is not installed (.ci/run installs it)";
  const std::string home = inst_->root() + "/HOME";
  fs::create_directory(home);
  const std::string menu = inst_->quick() + "/MENUS/EXTRA.MNU";
  Background emulator(
      {dosbox, "-c", "mount c " + inst_->quick(), "-c", "copy con c:\\MENUS\\EXTRA.MNU"},
      ChildEnvironment({{"HOME", home}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}},
                       {}),
      {}, home);
  if (!WaitFor([&] { return Exists(menu) && HoldsOpen(emulator.pid(), menu); },
               std::chrono::seconds(30))) {
    GTEST_SKIP() << "dosbox did not run headless here: its COPY CON never opened " << menu
                 << (emulator.Ended() ? " (dosbox ended)" : "");
  }
  const TreeFacts tree = EveryEntry(inst_->root());

  const RunResult run = inst_->Run({"/C"});

  EXPECT_TRUE(ScreenHasLines(
      run.out, {"EXTRA.MNU Is Open In Process " + std::to_string(emulator.pid()) + " (dosbox)",
                kCloseIt, kNothingChanged}));
  EXPECT_EQ(EveryEntry(inst_->root()), tree);
  emulator.Stop();
  EXPECT_TRUE(ScreenHasLine(inst_->Run({"/C"}).out, kReady));
}

// The export's work files, in a small installation whose list was exported, edited, and whose
// MSGCFG.DAT has changed since.
class ExportWorkFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    f_.WriteBasic({"One", "Two", "", "Three"});
    EXPECT_EQ(f_.Run({"/O"}).exit_code, 0);
    WriteFile(f_.WorkFile("MSGCFG.IDX"), kEdited);
    f_.WriteAreas({"One", "Two", "Four", "Three"});
    for (const char* name : kWorkFiles) old_[name] = ReadFile(f_.WorkFile(name));
    old_config_copy_ = ReadFile(f_.QuickFile("MSGCFG.OLD"));
  }

  static constexpr const char* kWorkFiles[] = {"MSGCFG.TMP", "MSGCFG.IDX", "BRDSHUFL.NUM"};
  static constexpr const char* kEdited = "Three\r\nOne\r\nTwo\r\n";

  void PutBack() const {
    for (const auto& [name, bytes] : old_) WriteFile(f_.WorkFile(name), bytes);
    WriteFile(f_.QuickFile("MSGCFG.OLD"), old_config_copy_);
    std::remove(f_.WorkFile("MSGCFG.BAK").c_str());
    for (const std::string& temp : LeftoverTemporaryFiles(dir_.path())) {
      std::remove((dir_.path() + "/" + temp).c_str());
    }
  }

  TempDir dir_;
  Fixture f_{dir_};
  std::map<std::string, std::string> old_;
  std::string old_config_copy_;
};

// Whatever operation of /O a break or a kill meets, each work file is the earlier one or the new
// one, whole; the edit is always in MSGCFG.IDX or MSGCFG.BAK; and a set of the two kinds is
// refused by /I.
TEST_F(ExportWorkFiles, AStopAtAnyOperationLeavesEachFileWholeAndTheEditKept) {
  const RunResult complete = f_.Run({"/O"});
  ASSERT_EQ(complete.exit_code, 0) << complete.out;
  std::map<std::string, std::string> fresh;
  for (const char* name : kWorkFiles) fresh[name] = ReadFile(f_.WorkFile(name));
  ASSERT_EQ(ReadFile(f_.WorkFile("MSGCFG.BAK")), kEdited);

  for (const char* action : {"INT", "KILL"}) {
    for (uint64_t n = SweepStart();; n += SweepStride()) {
      SCOPED_TRACE(std::string(action) + " at operation " + std::to_string(n));
      PutBack();
      const RunResult run = f_.Run(
          {"/O"},
          WithEnv({{"BRDSHUFL_FAULT", std::to_string(n) + ":" + action}, {"BRDSHUFL_TRACE", "1"}}));
      if (CountedOperations(run.err) < n) break;
      size_t new_files = 0;
      for (const char* name : kWorkFiles) {
        const std::string now = ReadFile(f_.WorkFile(name));
        EXPECT_TRUE(now == old_.at(name) || now == fresh.at(name)) << name << ":\n" << now;
        if (now == fresh.at(name)) ++new_files;
      }
      const bool kept = Exists(f_.WorkFile("MSGCFG.BAK"));
      if (kept) {
        EXPECT_EQ(ReadFile(f_.WorkFile("MSGCFG.BAK")), kEdited);
      }
      EXPECT_TRUE(kept || ReadFile(f_.WorkFile("MSGCFG.IDX")) == kEdited) << "the edit is lost";
      if (std::string(action) == "INT") {
        EXPECT_EQ(LeftoverTemporaryFiles(dir_.path()), std::vector<std::string>{});
      }
      if (new_files != std::size(kWorkFiles)) {
        const TreeCopy quick = CopyTree(f_.quick());
        const RunResult import = f_.Run({"/I"});
        EXPECT_FALSE(ScreenHasLine(import.out, kReady)) << import.out;
        EXPECT_EQ(DifferingFiles(quick, CopyTree(f_.quick())), std::vector<std::string>{});
      }
      if (HasFailure()) return;
    }
  }
}

struct ListCase {
  std::string label;
  std::string list;      // MSGCFG.IDX before the second run; empty: as the export wrote it
  bool snapshot = true;  // MSGCFG.TMP of the first export stays beside it
  bool kept = false;
};

class ExportListKept : public ::testing::TestWithParam<ListCase> {};

// An edited list is kept as MSGCFG.BAK before the export replaces it; the list as the export
// wrote it, whatever its line ends, is not.
TEST_P(ExportListKept, KeepsTheEditedListOnly) {
  const ListCase& c = GetParam();
  for (const char* mode : {"/O", "/C"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    Fixture f(dir);
    f.WriteBasic({"One", "Two", "", "Three"});
    f.WriteAreasBbs("; areas\r\n");
    ASSERT_EQ(f.Run({"/O"}).exit_code, 0);
    WriteFile(f.WorkFile("MSGCFG.BAK"), "an earlier edit\r\n");
    const std::string list = c.list.empty() ? ReadFile(f.WorkFile("MSGCFG.IDX")) : c.list;
    WriteFile(f.WorkFile("MSGCFG.IDX"), list);
    if (!c.snapshot) std::remove(f.WorkFile("MSGCFG.TMP").c_str());

    const RunResult run = f.Run({mode});

    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(ScreenHasLine(run.out, kKept), c.kept) << run.out;
    EXPECT_EQ(ReadFile(f.WorkFile("MSGCFG.BAK")), c.kept ? list : "an earlier edit\r\n");
    if (std::string(mode) == "/C") {
      EXPECT_TRUE(ScreenHasLine(run.out, kReady)) << run.out;
      EXPECT_TRUE(ScreenHasLine(f.Run({"/U"}).out, kAsBefore));
    } else {
      EXPECT_EQ(ReadFile(f.WorkFile("MSGCFG.IDX")), DosText({"One", "Two", "Three"}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ExportListKept,
    ::testing::Values(ListCase{"AsExported", "", true, false},
                      ListCase{"LineFeedsAndCtrlZ", "One\nTwo\nThree\x1a", true, false},
                      ListCase{"NoLastLineEnd", "One\r\nTwo\r\nThree", true, false},
                      ListCase{"Reordered", "Three\r\nOne\r\nTwo\r\n", true, true},
                      ListCase{"LineAdded", "One\r\nTwo\r\nThree\r\n\r\n", true, true},
                      ListCase{"NoSnapshotToTell", "", false, true}),
    CaseLabel<ListCase>);

}  // namespace
}  // namespace brdshufl::e2e
