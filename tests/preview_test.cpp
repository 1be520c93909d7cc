// /P, the preview of an import: wherever /I stops, /P stops with the same message and exit code;
// on a list that imports it shows the directories, the map and what each step would change;
// and it changes nothing in any directory, nor opens a file for writing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/area_order.h"
#include "support/undo_state.h"
#include "usertables/user_records.h"
#include "util/cp437.h"

namespace brdshufl::e2e {
namespace {

namespace fs = std::filesystem;

// The preview's closing line. The tests use it as proof that /P ran to its end, since a preview
// that stopped early must not show it.
constexpr const char* kNothingChanged = "Nothing Has Been Changed; BRDSHUFL /I Does The Import";
constexpr const char* kReady = "QuickBBS Message Base Is Ready For Use!";

// The lines a run shows after its last step line, without the line of the import's progress
// that the preview, which writes nothing, does not show: what it stopped with.
std::vector<std::string> StopText(const std::string& out) {
  // The progress line is erased before the search for the last step, so that the index found still
  // fits the vector. Left in, it would make the stop texts of /I and /P differ when /I had reached
  // that step.
  std::vector<std::string> lines = Lines(out);
  std::erase(lines, "Writing Out Blank Records Until 200 Records.");
  // One past the last step line, and 0 when there is none: a run that stops before its first step
  // is then compared with its whole output.
  size_t last_step = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("\u25ac ")) last_step = i + 1;
  }
  return {lines.begin() + static_cast<long>(last_step), lines.end()};
}

// The operations of a trace whose kind is not one that only looks.
std::vector<std::string> ChangingOperations(const std::string& trace) {
  // A list of what is permitted, so a kind it does not name is reported as a change. The kind open
  // passes here whatever its mode; the strace test looks at the flags of the system calls.
  static const std::set<std::string> kLooking = {"open", "read",   "close", "probe",
                                                 "room", "search", "chdir"};
  std::vector<std::string> changing;
  for (const std::string& line : Lines(trace)) {
    if (!line.starts_with("brdshufl: op ")) continue;
    // The search starts at 13, the length of the prefix, because the prefix has a colon and blank
    // of its own. In "brdshufl: op 7: read /x" the colon is found at 14, the kind starts at 16 and
    // the blank at 20 ends it, giving "read". Without a closing blank the kind runs to the end of
    // the line.
    const size_t kind = line.find(": ", 13) + 2;
    if (!kLooking.contains(line.substr(kind, line.find(' ', kind) - kind))) {
      changing.push_back(line);
    }
  }
  return changing;
}

std::string ListOf(const SampleCase& s) { return s.work() + "/MSGCFG.IDX"; }

// Rewrites the exported list in place, so /O must have run first. The edits index lines directly,
// which needs at least five of them; the sample has 16 areas.
void EditList(const SampleCase& s, const std::function<void(std::vector<std::string>&)>& edit) {
  std::vector<std::string> lines = DosLines(ReadFile(ListOf(s)));
  edit(lines);
  WriteFile(ListOf(s), DosText(lines));
}

// A sample installation exported, with its list edited so that the import moves areas.
class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test reaches the empty inst_.
    if (SampleToolPath().empty()) GTEST_SKIP() << "no sample tool";
    // The seed is fixed, so that each run gets the same arguments. The 16 areas are expected again
    // in the MSGCFG.DAT line of the count test.
    inst_.emplace(dir_, std::vector<std::string>{"--seed", "11", "--areas", "16", "--messages",
                                                 "40", "--users", "3", "--menus", "2"});
    ASSERT_EQ(inst_->Run({"/O"}).exit_code, 0);
    // Exchanging the first and fourth names gives the import areas to move. With the list as
    // exported, the counts of moved records would have nothing to show.
    EditList(*inst_, [](auto& lines) { std::swap(lines[0], lines[3]); });
  }

  // Runs /P and expects it to leave every entry below the root as it was and to trace no
  // operation that changes anything.
  RunResult PreviewChangingNothing(const std::string& what) const {
    // The facts are taken just before the run, after whatever the test prepared, so only the
    // preview's own effect can make a difference. The checks do not abort, and the caller still
    // gets the result to compare.
    const TreeFacts before = EveryEntry(inst_->root());
    const RunResult run = inst_->Run({"/P"}, {{"BRDSHUFL_TRACE", "1"}});
    EXPECT_EQ(EveryEntry(inst_->root()), before) << what << "\n" << run.out;
    EXPECT_EQ(ChangingOperations(run.err), std::vector<std::string>{}) << what;
    return run;
  }

  TempDir dir_;
  // Optional because it is built in SetUp, after the check for the sample tool. It is declared
  // after dir_ and so is destroyed before the directory it was built in.
  std::optional<SampleCase> inst_;
};

// ---------------------------------------------------------------------------------------
// Wherever /I stops, /P stops the same way.

struct StopCase {
  std::string label;
  // Runs after the export and the exchange of names in SetUp, and before the facts for the
  // comparison are taken.
  std::function<void(const SampleCase&)> prepare;
  // Pins the reason for the stop. Comparing the two runs alone would also pass if both stopped for
  // some other cause.
  std::string line;  // a line /I stops with
  int exit_code;

  // Makes gtest print the label in its messages instead of the bytes of the struct.
  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }
};

// Preview already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class PreviewStop : public Preview, public ::testing::WithParamInterface<StopCase> {};

TEST_P(PreviewStop, StopsWhereTheImportStopsWithItsMessageChangingNothing) {
  const StopCase& c = GetParam();
  c.prepare(*inst_);
  // Keep and Restore enclose the preview, so that both runs are measured from the prepared state.
  // The import comes last because it is the run that may write.
  inst_->Keep();

  const RunResult preview = PreviewChangingNothing(c.label);
  inst_->Restore();
  const RunResult import = inst_->Run({"/I"});

  EXPECT_TRUE(ScreenHasLine(import.out, c.line));
  EXPECT_EQ(import.exit_code, c.exit_code) << import.out;
  // The import's result, checked against the case just above, is the standard here; the preview is
  // compared with it and not with the table.
  EXPECT_EQ(preview.exit_code, import.exit_code) << preview.out;
  EXPECT_EQ(StopText(preview.out), StopText(import.out)) << preview.out;
  EXPECT_FALSE(ScreenHasLine(preview.out, kNothingChanged));
}

// fs::remove does not complain of a path that is not there. A mistaken path would show up as an
// import that lacks the expected line.
void Remove(const std::string& path) { fs::remove(path); }

std::vector<StopCase> StopCases() {
  // Captured by value in the case below, because the cases outlive this function.
  const auto numbers = [](const SampleCase& s) { return s.work() + "/BRDSHUFL.NUM"; };
  return {
      {"MissingWorkFile", [](const SampleCase& s) { Remove(ListOf(s)); },
       "Missing Important File Created By Required First Run", 0},
      {"MissingMessageHeaders", [](const SampleCase& s) { Remove(s.quick() + "/MSG/MSGHDR.BBS"); },
       "Error Opening MSGHDR.BBS", 100},
      {"StaleNumbers",
       [numbers](const SampleCase& s) {
         std::vector<std::string> lines = DosLines(ReadFile(numbers(s)));
         lines[0] = "15";
         WriteFile(numbers(s), DosText(lines));
       },
       "BRDSHUFL.NUM Does Not Belong To MSGCFG.TMP, It Is Left From Another Run", 0},
      {"MsgcfgDatChangedSinceExport",
       [](const SampleCase& s) {
         const std::string path = s.quick() + "/MSGCFG.DAT";
         std::string bytes = ReadFile(path);
         // Flips one bit in the fourth record. The file keeps its length, so only a look at its
         // contents can find the change.
         bytes[3 * AreaConfigRecord::kSize + 100] ^= 0x01;
         WriteFile(path, bytes);
       },
       "MSGCFG.DAT Has Been Changed Since BRDSHUFL /O Was Run", 0},
      {"NameListedTwice", [](const SampleCase& s) { EditList(s, [](auto& l) { l[1] = l[0]; }); },
       "Each Area Must Be Listed Exactly Once; MSGCFG.DAT Has Not Been Changed", 0},
      {"EmptyLine", [](const SampleCase& s) { EditList(s, [](auto& l) { l[2].clear(); }); },
       "Line 3 Of MSGCFG.IDX Is Empty", 0},
      {"NameNotFound",
       [](const SampleCase& s) { EditList(s, [](auto& l) { l[4] = "No Such Area"; }); },
       "Area: \"No Such Area\" Not Found In MSGCFG.DAT, Line 5 Of MSGCFG.IDX", 0},
      {"AreaLeftOut", [](const SampleCase& s) { EditList(s, [](auto& l) { l.pop_back(); }); },
       "There Is An Area missing From MSGCFG.IDX", 0},
      {"AreasBbsLineWithoutBlank",
       [](const SampleCase& s) {
         const std::string path = s.quick() + "/AREAS.BBS";
         // The line is appended, so the entries before it stay as they were and the error lies at
         // the end of the file.
         WriteFile(path, ReadFile(path) + "GARBLED\r\n");
       },
       "Error Encountered In AREAS.BBS", 0},
      {"InterruptedImport",
       [](const SampleCase& s) {
         // The fault kills the import at its third rename, which leaves it half done. A process
         // ended by signal 9 is reported as 128 + 9 = 137. A failed ASSERT returns only from this
         // lambda; the test itself goes on.
         ASSERT_EQ(s.Run({"/I"}, {{"BRDSHUFL_FAULT", "3:KILL:rename "}}).exit_code, 128 + 9);
       },
       "An Import Was Interrupted", 0},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewStop, ::testing::ValuesIn(StopCases()), CaseLabel<StopCase>);

// A COMBINED.BBS that the user running the import may not write stops /I in its preflight, and
// /P in its own, which asks without writing.
TEST_F(Preview, StopsAtTheImportsPreflightFailure) {
  BRDSHUFL_SKIP_FOR_WINDOWS("an unprivileged Linux user (setpriv)");
  const std::string setpriv = "/usr/bin/setpriv";
  // Root is needed to change to another user, and the other user is needed because file modes do
  // not hold root back from writing.
  if (::geteuid() != 0 || !Exists(setpriv)) GTEST_SKIP() << "needs root and setpriv";
  // Opens every entry to all users, so that the mode set on COMBINED.BBS afterwards is the one
  // obstacle left. Done in the other order, this loop would make that file writable again.
  for (const auto& entry : fs::recursive_directory_iterator(inst_->root())) {
    ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
  }
  const std::string combined = inst_->quick() + "/COMBINED.BBS";
  ::chmod(combined.c_str(), 0444);
  const TreeFacts before = EveryEntry(inst_->root());
  RunOptions options;
  options.cwd = inst_->work();
  // Without the look for open files, whose count of root's processes nobody may look at moves
  // between the two runs.
  options.env = {{"QUICK", inst_->quick()}, {"BRDSHUFL_IGNORE_OPEN_FILES", "1"}};
  // User and group 65534 own none of these files, and clearing the supplementary groups keeps
  // root's groups from granting access.
  const auto run_as_nobody = [&](const char* mode) {
    return RunProgram(
        setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", BinaryPath(), mode}, options);
  };

  const RunResult preview = run_as_nobody("/P");
  EXPECT_EQ(EveryEntry(inst_->root()), before);
  const RunResult import = run_as_nobody("/I");

  EXPECT_EQ(import.exit_code, 5) << import.out << import.err;
  EXPECT_TRUE(
      ScreenHasLine(import.out, "Runtime error 005 at open " + combined + ": permission denied."));
  EXPECT_EQ(preview.exit_code, import.exit_code) << preview.out << preview.err;
  EXPECT_EQ(StopText(preview.out), StopText(import.out)) << preview.out;
}

// Where /I would ask whether to go on without AREAS.BBS, /P says so and previews as if the
// answer were Y.
TEST_F(Preview, MissingAreasBbsIsPreviewedAsIfTheAnswerWereYes) {
  Remove(inst_->quick() + "/AREAS.BBS");
  const RunResult run = PreviewChangingNothing("no AREAS.BBS");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(ScreenHasLines(run.out, {"BRDSHUFL /I Will Ask Whether To Go On Without It;",
                                       "What Follows Is As If The Answer Were Y"}));
  // The question itself must not appear: the preview announces it and goes on without waiting for
  // an answer.
  EXPECT_FALSE(ScreenHasLine(run.out, "Would You Like To continue (Y/N)"));
  EXPECT_TRUE(ScreenHasLine(run.out, kNothingChanged)) << run.out;
}

// Under strace, /P makes no system call that opens a file for writing or that creates,
// removes, renames or alters an entry below the installation.
TEST_F(Preview, OpensNothingForWritingAndAltersNoEntry) {
  BRDSHUFL_SKIP_FOR_WINDOWS("strace of the Linux program's system calls");
  const std::string strace = "/usr/bin/strace";
  if (!Exists(strace)) GTEST_SKIP() << "no strace";
  const std::string log = dir_ / "strace.log";
  RunOptions options;
  options.cwd = inst_->work();
  options.env = {{"QUICK", inst_->quick()}};
  const RunResult run = RunProgram(
      strace, {"-f", "-qq", "-e", "trace=%file,%desc", "-o", log, BinaryPath(), "/P"}, options);
  // A failure that left no log means strace did not get as far as tracing, which says nothing
  // about the program. With a log present, a nonzero exit fails the test below.
  if (run.exit_code != 0 && !Exists(log)) GTEST_SKIP() << "strace cannot trace here: " << run.err;
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  // A preview that stopped early would pass the check of the calls without having done its work.
  ASSERT_TRUE(ScreenHasLine(run.out, kNothingChanged));

  // Calls that look at an entry or run a program. Others that name the installation, such as
  // unlink, rename or mkdir, count as altering it.
  static const std::set<std::string> kLooking = {
      "open",       "openat", "stat",      "lstat",      "newfstatat",
      "statx",      "access", "faccessat", "faccessat2", "readlink",
      "readlinkat", "getcwd", "chdir",     "statfs",     "execve"};
  std::vector<std::string> altering;
  for (const std::string& line : Lines(ReadFile(log))) {
    if (line.find(inst_->root()) == std::string::npos) continue;
    // With -f and -o each line starts with the process number and a varying run of blanks. In
    // "1234  openat(AT_FDCWD" the first blank is at 4, the name starts at 6 and the parenthesis is
    // at 12, which gives "openat".
    const size_t name = line.find_first_not_of(' ', line.find(' '));
    const std::string call = line.substr(name, line.find('(', name) - name);
    // The name does not settle the matter for open and openat, which serve both reading and
    // writing; their flags do.
    const bool writes =
        line.find("O_WRONLY") != std::string::npos || line.find("O_RDWR") != std::string::npos ||
        line.find("O_CREAT") != std::string::npos || line.find("O_TRUNC") != std::string::npos;
    if (!kLooking.contains(call) || writes) altering.push_back(line);
  }
  EXPECT_EQ(altering, std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------
// A list that imports.

// The lines that follow `heading` on the screen, up to the first empty one.
std::vector<std::string> Section(const std::string& out, const std::string& heading) {
  const std::vector<std::string> lines = Lines(out);
  auto at = std::find(lines.begin(), lines.end(), heading);
  if (at == lines.end()) return {};
  // Steps past the heading first, so the result holds only the lines below it. A missing heading
  // gives an empty result, as does a heading with nothing under it; without an empty line the
  // section runs to the end of the output.
  const auto end = std::find(++at, lines.end(), std::string());
  return {at, end};
}

TEST_F(Preview, ShowsTheMapThatTheImportThenWrites) {
  const RunResult preview = PreviewChangingNothing("a list that imports");
  ASSERT_EQ(preview.exit_code, 0) << preview.out;
  EXPECT_EQ(Lines(preview.out).back(), kNothingChanged);
  // Taken from the preview's output before the import writes the real map, which it is then
  // compared with line by line.
  const std::vector<std::string> shown =
      Section(preview.out, "The Area Map, As BRDSHUFL.MAP Will Hold It (* Keeps Its Number):");

  const RunResult import = inst_->Run({"/I"});
  ASSERT_EQ(import.exit_code, 0) << import.out;
  // Exit code 0 is not enough, as a refused import can return it too; this line shows that the
  // import finished.
  ASSERT_TRUE(ScreenHasLine(import.out, kReady));
  const std::vector<std::string> map = DosLines(ReadFile(inst_->work() + "/BRDSHUFL.MAP"));
  ASSERT_EQ(shown.size(), map.size()) << preview.out;
  for (size_t i = 0; i < map.size(); ++i) {
    const std::string& line = map[i];
    const size_t blank = line.find(' ');
    // Compares the first two fields of a map line. For "12 12 X" the blanks are at 2 and 5, so the
    // second field has 5 - 2 - 1 = 2 characters, equals the first and earns the asterisk. For "4 1
    // X" the fields differ and a blank is expected instead.
    const bool keeps =
        line.substr(0, blank) == line.substr(blank + 1, line.find(' ', blank + 1) - blank - 1);
    // The map file holds CP437 bytes and the screen output does not, so the line is rendered
    // before the comparison.
    EXPECT_EQ(shown[i], (keeps ? "*" : " ") + util::RenderCp437(line, true)) << "line " << i + 1;
  }
}

// The records of `size` bytes that differ between `before` and `after`.
int DifferingRecords(const std::string& before, const std::string& after, size_t size) {
  int differing = 0;
  // Only whole records of `before` are counted, and a record with several changed bytes counts
  // once. With a size of 2, "aabbcc" against "aaxxcy" gives 2. `after` must not be shorter, since
  // compare throws for a start beyond its end.
  for (size_t at = 0; at + size <= before.size(); at += size) {
    differing += before.compare(at, size, after, at, size) != 0;
  }
  return differing;
}

// The directories the preview names, and its counts against what the import then does to each
// file.
TEST_F(Preview, ShowsTheDirectoriesAndCountsWhatTheImportThenChanges) {
  const InstallationFiles before = inst_->Files();
  const RunResult run = PreviewChangingNothing("a list that imports");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const RunResult import = inst_->Run({"/I"});
  ASSERT_TRUE(ScreenHasLine(import.out, kReady)) << import.out;
  const InstallationFiles after = inst_->Files();
  const auto bytes = [](const InstallationFiles& files, const std::string& name) {
    return files.at(name).bytes;
  };

  const std::string quick = inst_->quick();
  std::vector<std::string> directories = Section(run.out, "Directories The Import Touches:");
  // Four directories and the undo material. The undo line holds an estimated size, so only its two
  // ends are checked before it is removed and the rest is compared exactly.
  ASSERT_EQ(directories.size(), 5u) << run.out;
  EXPECT_TRUE(directories.back().starts_with("  The Undo Material, About ")) << run.out;
  EXPECT_TRUE(directories.back().ends_with(" KiB: " + quick + "/BRDSHUFL.UND")) << run.out;
  directories.pop_back();
  EXPECT_EQ(directories, (std::vector<std::string>{"  The QuickBBS Directory: " + quick,
                                                   "  The Message Base: " + quick + "/MSG",
                                                   "  The Menu Files: " + quick + "/MENUS",
                                                   "  The Start Directory: " + inst_->work()}));

  const std::string headers_before = bytes(before, "MSG/MSGHDR.BBS");
  const std::string headers_after = bytes(after, "MSG/MSGHDR.BBS");
  int moved = 0;
  int deleted = 0;
  for (size_t at = 0; at + MsgHeaderRecord::kSize <= headers_before.size();
       at += MsgHeaderRecord::kSize) {
    const auto attributes = [at](const std::string& file) {
      return file[at + MsgHeaderRecord::kAttributesOffset];
    };
    const auto board = [at](const std::string& file) {
      return file[at + MsgHeaderRecord::kBoardOffset];
    };
    // Bit 0 of the attributes marks a deleted message. Going from 0x00 to 0x01 counts as deleted;
    // a header that had the bit before does not.
    const bool newly_deleted = (attributes(headers_after) & 1) && !(attributes(headers_before) & 1);
    deleted += newly_deleted;
    // A header counts once: one newly marked deleted is never also counted as moved, even if its
    // board byte changed. One deleted earlier still counts as moved when its board changes.
    moved += !newly_deleted && board(headers_after) != board(headers_before);
  }
  // Guards the sample itself: with nothing moved, the counts compared below would prove little.
  ASSERT_GT(moved, 0);
  int menus = 0;
  int menus_changed = 0;
  for (const auto& [name, facts] : before) {
    if (!name.starts_with("MENUS/")) continue;
    ++menus;
    // Compares contents, so a menu file rewritten with the same bytes does not count as changed. A
    // file gone after the import makes at() throw.
    menus_changed += after.at(name).bytes != facts.bytes;
  }
  const std::string users =
      std::to_string(bytes(before, "COMBINED.BBS").size() / CombinedRecord::kSize);
  const std::vector<std::string> changes = Section(run.out, "What The Import Would Change:");
  const auto has = [&changes, &run](const std::string& line) {
    EXPECT_NE(std::find(changes.begin(), changes.end(), "\u25ac " + line), changes.end())
        << line << "\n"
        << run.out;
  };
  has("MSGHDR.BBS   : " + std::to_string(moved) + " Moved And " + std::to_string(deleted) +
      " Marked Deleted, Of " + std::to_string(headers_before.size() / MsgHeaderRecord::kSize) +
      " Messages");
  const auto prefix_of = [&changes](const std::string& start) {
    const auto found = std::find_if(changes.begin(), changes.end(), [&start](const auto& line) {
      return line.starts_with("\u25ac " + start);
    });
    // An empty string when no line matches, which fails the ends_with check and the emptiness
    // checks below alike.
    return found == changes.end() ? std::string() : *found;
  };
  EXPECT_TRUE(prefix_of("Menus        : ")
                  .ends_with(" In " + std::to_string(menus_changed) + " Of " +
                             std::to_string(menus) + " Menu Files"))
      << run.out;
  // The expected number comes from comparing the file before and after the import, so the
  // preview's forecast is held against what was really written.
  has("COMBINED.BBS : The Combined Areas Of " +
      std::to_string(DifferingRecords(bytes(before, "COMBINED.BBS"), bytes(after, "COMBINED.BBS"),
                                      CombinedRecord::kSize)) +
      " Of " + users + " Users Move");
  has("LASTREAD.BBS : The Last-Read Pointers Of " +
      std::to_string(DifferingRecords(bytes(before, "MSG/LASTREAD.BBS"),
                                      bytes(after, "MSG/LASTREAD.BBS"), LastReadRecord::kSize)) +
      " Of " + users + " Users Move");
  EXPECT_FALSE(prefix_of("MSGCFG.DAT   : Rebuilt: 16 Areas In The New Order").empty());
  EXPECT_FALSE(prefix_of("QUICKCFG.DAT : Netmail Board ").empty());
  // Each step line fits a row of the 80-column screen.
  for (const std::string& line : changes) {
    if (!line.starts_with("\u25ac ")) continue;
    const auto characters = std::count_if(line.begin(), line.end(), [](char c) {
      // Skips UTF-8 continuation bytes, whose top two bits are 10, so that characters are counted
      // and not bytes. The mark at the start of a step line takes three bytes and counts as one.
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    EXPECT_LT(characters, 80) << line;
  }
}

}  // namespace
}  // namespace brdshufl::e2e
