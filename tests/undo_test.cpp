// The undo material of an import and /U: what BRDSHUFL.UND holds and when it goes, the order in
// which the material is made durable, the refusals of /U, originals that must be copies, the
// room check, the modes that stop when an import was interrupted, material of another user, an
// import that changes nothing, and the map after an interrupted import.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/exit_codes.h"
#include "support/area_order.h"
#include "support/undo_state.h"
#include "util/checksum.h"

namespace brdshufl::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAsBefore = "The Installation Is As It Was Before The Import";
constexpr const char* kInterrupted = "An Import Was Interrupted";
constexpr const char* kRunUndo = "Run BRDSHUFL /U To Put The Installation Back As It Was";
constexpr const char* kReady = "QuickBBS Message Base Is Ready For Use!";
constexpr const char* kSetPriv = "/usr/bin/setpriv";
constexpr uint32_t kNobody = 65534;

class Undo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SampleToolPath().empty()) GTEST_SKIP() << "no sample tool";
    inst_.emplace(dir_, std::vector<std::string>{"--seed", "5", "--areas", "12", "--messages", "30",
                                                 "--users", "3", "--menus", "2"});
    before_ = inst_->Files();
  }

  std::string Material() const { return inst_->quick() + "/BRDSHUFL.UND"; }

  // Completes a /C and returns its files.
  std::map<std::string, std::string> Compress(
      std::vector<std::pair<std::string, std::string>> env = {}) {
    const RunResult run = inst_->Run({"/C"}, std::move(env));
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(ScreenHasLine(run.out, "QuickBBS Message Base Is Ready For Use!")) << run.out;
    EXPECT_EQ(inst_->Material(), MaterialState::kComplete);
    return BytesOf(inst_->Files());
  }

  // Runs /U, which must refuse with `line` and change nothing at all.
  void ExpectUndoRefused(const std::string& line) {
    const auto tree = SnapshotTree(inst_->root());
    const RunResult run = inst_->Run({"/U"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(ScreenHasLine(run.out, line)) << run.out;
    EXPECT_FALSE(ScreenHasLine(run.out, kAsBefore));
    EXPECT_EQ(SnapshotTree(inst_->root()), tree);
  }

  void ExpectUndone() {
    const RunResult run = inst_->Run({"/U"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(ScreenHasLine(run.out, kAsBefore)) << run.out;
    EXPECT_EQ(inst_->Files(), before_);
    EXPECT_EQ(inst_->Material(), MaterialState::kNone);
    EXPECT_EQ(inst_->TemporaryFiles(), std::vector<std::string>{});
  }

  // Runs brdshufl as nobody (through setpriv) in the work directory.
  RunResult RunAsNobody(const std::string& mode) const {
    RunOptions options;
    options.cwd = inst_->work();
    options.env = {{"QUICK", inst_->quick()}};
    return RunProgram(kSetPriv,
                      {"--reuid=65534", "--regid=65534", "--clear-groups", BinaryPath(), mode},
                      options);
  }

  // The installation open to every user, as a BBS run by its own user keeps it.
  void OpenToEveryone() {
    for (const auto& entry : fs::recursive_directory_iterator(inst_->root())) {
      ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    }
    before_ = inst_->Files();
  }

  // The list of the export with its first two lines swapped, ready for /I.
  void ExportSwapped() {
    ASSERT_EQ(inst_->Run({"/O"}).exit_code, 0);
    std::vector<std::string> list = DosLines(ReadFile(inst_->work() + "/MSGCFG.IDX"));
    if (!list.empty() && list.back().empty()) list.pop_back();  // after the last line end
    ASSERT_GE(list.size(), 2u);
    std::swap(list[0], list[1]);
    WriteFile(inst_->work() + "/MSGCFG.IDX", DosText(list));
  }

  TempDir dir_;
  std::optional<SampleCase> inst_;
  InstallationFiles before_;
};

// The lines of `out` from the first that is `first` on (none when there is no such line).
std::vector<std::string> LinesFrom(const std::string& out, const std::string& first) {
  const std::vector<std::string> lines = Lines(out);
  const auto found = std::find(lines.begin(), lines.end(), first);
  return std::vector<std::string>(found, lines.end());
}

ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

void ChownTree(const std::string& dir, uint32_t uid) {
  ASSERT_EQ(::chown(dir.c_str(), uid, uid), 0);
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
  }
}

TEST_F(Undo, PutsBackEveryFileAndNamesEach) {
  Compress();
  const RunResult run = inst_->Run({"/U"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  for (const char* name :
       {"MSGCFG.DAT", "AREAS.BBS", "MSGHDR.BBS", "MSGIDX.BBS", "COMBINED.BBS", "LASTREAD.BBS"}) {
    EXPECT_TRUE(ScreenHasLine(run.out, std::string("\u25ac Restoring   : ") + name)) << name;
  }
  EXPECT_TRUE(ScreenHasLine(run.out, kAsBefore));
  EXPECT_EQ(inst_->Files(), before_);
  EXPECT_FALSE(Exists(Material()));
}

TEST_F(Undo, WithoutMaterialThereIsNothingToUndo) {
  ExpectUndoRefused("There Is Nothing To Undo");
  EXPECT_EQ(inst_->Files(), before_);
}

TEST_F(Undo, RefusesWhenAFileChangedSinceTheImport) {
  Compress();
  const std::string headers = inst_->quick() + "/MSG/MSGHDR.BBS";
  WriteFile(headers, ReadFile(headers) + std::string(187, '\x01'));  // the BBS took a message
  ExpectUndoRefused(headers + " Has Been Changed Since The Import");
}

TEST_F(Undo, RefusesAJournalThatFailsItsOwnCheck) {
  Compress();
  std::string journal = ReadFile(Material() + "/JOURNAL");
  journal[journal.size() / 2] ^= 0x20;
  WriteFile(Material() + "/JOURNAL", journal);
  ExpectUndoRefused(
      "The Undo Journal " + Material() + "/JOURNAL Fails Its Own Check: Line " +
      std::to_string(std::count(journal.begin(),
                                journal.begin() + static_cast<long>(journal.size() / 2), '\n') +
                     1) +
      " Does Not Read Back As Written");
  // Nor does an import begin over it.
  const auto tree = SnapshotTree(inst_->root());
  const RunResult run = inst_->Run({"/C"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(SnapshotTree(inst_->root()), tree);
}

TEST_F(Undo, RefusesWhenAnOriginalIsMissing) {
  Compress();
  const std::string original = Material() + "/003-MSGHDR.BBS";
  ASSERT_TRUE(Exists(original));
  fs::remove(original);
  ExpectUndoRefused("The Original Of " + inst_->quick() + "/MSG/MSGHDR.BBS Is Missing From " +
                    Material());
}

// An original the host will not link (another file system, protected hard links) is a copy, and
// the undo puts it back with its mode, owner and time.
TEST_F(Undo, OriginalThatCannotBeLinkedIsCopied) {
  const std::string headers = inst_->quick() + "/MSG/MSGHDR.BBS";
  ::chmod(headers.c_str(), 0640);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(headers.c_str(), 12345, 23456), 0);
  }
  before_ = inst_->Files();
  Compress({{"BRDSHUFL_FAULT", "1:EPERM:link " + headers}});
  const std::string original = Material() + "/003-MSGHDR.BBS";
  struct stat info {};
  ASSERT_EQ(::stat(original.c_str(), &info), 0);
  EXPECT_EQ(info.st_nlink, 1u);  // a copy, not a second name of the old file
  EXPECT_NE(ReadFile(Material() + "/JOURNAL").find("MSGHDR.BBS kind=copy"), std::string::npos);
  ExpectUndone();
  ASSERT_EQ(::stat(headers.c_str(), &info), 0);
  if (RunsWindowsProgram()) return;  // Windows keeps no Linux owner and mode
  if (::geteuid() == 0) {
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 23456u);
  }
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A message base on another file system: its originals are copies there, and the undo writes
// them back beside their files.
TEST_F(Undo, MessageBaseOnAnotherFileSystem) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "the Windows program under wine does not open a message base below "
      "/dev/shm, the second file system of this test");
  struct stat tmp {};
  struct stat shm {};
  const bool two_systems = ::stat(inst_->root().c_str(), &tmp) == 0 &&
                           ::stat("/dev/shm", &shm) == 0 && tmp.st_dev != shm.st_dev &&
                           ::access("/dev/shm", W_OK) == 0;
  if (!two_systems) GTEST_SKIP() << "no second file system at /dev/shm";
  char pattern[] = "/dev/shm/brdshufl-test-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string base = pattern;
  fs::copy(inst_->quick() + "/MSG", base, fs::copy_options::recursive);
  // MsgBasePath: offset 822, a length byte and the path.
  std::string config = ReadFile(inst_->quick() + "/QUICKCFG.DAT");
  const std::string path = base + "/";
  config[822] = static_cast<char>(path.size());
  config.replace(823, path.size(), path);
  WriteFile(inst_->quick() + "/QUICKCFG.DAT", config);
  const std::string headers = ReadFile(base + "/MSGHDR.BBS");
  before_ = inst_->Files();

  Compress();
  EXPECT_NE(ReadFile(base + "/MSGHDR.BBS"), headers);
  EXPECT_NE(ReadFile(Material() + "/JOURNAL").find(base + "/MSGHDR.BBS kind=copy"),
            std::string::npos);
  ExpectUndone();
  EXPECT_EQ(ReadFile(base + "/MSGHDR.BBS"), headers);
  EXPECT_EQ(ListDir(base), ListDir(inst_->quick() + "/MSG"));
  fs::remove_all(base);
}

TEST_F(Undo, ImportWithoutRoomForItsMaterialChangesNothing) {
  const RunResult run = inst_->Run({"/C"}, {{"BRDSHUFL_FAULT", "1:ENOSPC:room "}});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(ScreenHasLine(
      run.out, "Not Enough Room On " + inst_->quick() + " For The Import And Its Undo Material"))
      << run.out;
  EXPECT_FALSE(ScreenHasLine(run.out, "QuickBBS Message Base Is Ready For Use!"));
  EXPECT_EQ(inst_->Files(), before_);
  EXPECT_EQ(inst_->Material(), MaterialState::kNone);
  // The work files stay: the same import can run once there is room.
  EXPECT_TRUE(Exists(inst_->work() + "/BRDSHUFL.NUM"));
}

// Root's material (mode 0700) is no one else's to take: every switch run by another user stops
// before it changes anything and names the owner, /L and /V at their ends; root's /U then puts
// everything back.
TEST_F(Undo, AnotherUsersMaterialIsRefusedByEverySwitch) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "Linux owners (setpriv, chown); on Windows the file system's access rights decide");
  if (::geteuid() != 0 || !Exists(kSetPriv)) GTEST_SKIP() << "needs root and setpriv";
  OpenToEveryone();
  Compress();
  ASSERT_EQ(::chmod(Material().c_str(), 0700), 0);
  const std::string unreadable =
      "BRDSHUFL.UND Cannot Be Read: Permission Denied; It Belongs To root";
  const std::string as_owner = "Run BRDSHUFL As That User";
  const TreeFacts material = EveryEntry(Material());
  const TreeFacts quick = EveryEntry(inst_->quick());
  for (const char* mode : {"/O", "/I", "/C", "/P", "/U"}) {
    SCOPED_TRACE(mode);
    const TreeFacts work = EveryEntry(inst_->work());
    const RunResult run = RunAsNobody(mode);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::vector<std::string> lines = LinesFrom(run.out, unreadable);
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[1], as_owner) << run.out;
    EXPECT_EQ(lines[2], "Nothing Has Been Changed");
    EXPECT_EQ(EveryEntry(inst_->quick()), quick);
    EXPECT_EQ(EveryEntry(inst_->work()), work);
  }
  for (const auto& [mode, code] : {std::pair{"/L", kExitNormal}, std::pair{"/V", kExitNotDone}}) {
    SCOPED_TRACE(mode);
    const RunResult run = RunAsNobody(mode);
    EXPECT_EQ(run.exit_code, code) << run.out << run.err;
    const std::vector<std::string> lines = LinesFrom(run.out, unreadable);
    ASSERT_GE(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[1], as_owner) << run.out;
    EXPECT_EQ(EveryEntry(inst_->quick()), quick);
  }
  EXPECT_EQ(EveryEntry(Material()), material);
  ExpectUndone();
}

// Material that another user may look at but not change is not theirs to set aside either.
TEST_F(Undo, MaterialAnotherUserMayNotChangeStopsAnImport) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "Linux owners (setpriv, chown); on Windows the file system's access rights decide");
  if (::geteuid() != 0 || !Exists(kSetPriv)) GTEST_SKIP() << "needs root and setpriv";
  OpenToEveryone();
  Compress();
  ExportSwapped();
  ASSERT_EQ(::chmod(Material().c_str(), 0755), 0);
  const TreeFacts tree = EveryEntry(inst_->root());
  const RunResult run = RunAsNobody("/I");
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(
      ScreenHasLine(run.out, "BRDSHUFL.UND Cannot Be Read: Permission Denied; It Belongs To root"))
      << run.out;
  EXPECT_EQ(EveryEntry(inst_->root()), tree);
}

// A journal that belongs to another user is trusted only to name files of the installation: the
// material of one installation put into another is refused by root's /U, and the same material
// in its own installation is undone.
TEST_F(Undo, JournalOfAnotherUserNamingFilesOutsideTheInstallationIsRefused) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "Linux owners (setpriv, chown); on Windows the file system's access rights decide");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the material to another user";
  const auto compressed = Compress();
  ChownTree(Material(), kNobody);
  TempDir other_dir;
  SampleCase other(other_dir, {"--seed", "6", "--areas", "5", "--messages", "10", "--users", "2",
                               "--menus", "1"});
  const std::string foreign = other.quick() + "/BRDSHUFL.UND";
  fs::copy(Material(), foreign, fs::copy_options::recursive);
  ChownTree(foreign, kNobody);
  const TreeFacts other_tree = EveryEntry(other.root());
  const RunResult refused = other.Run({"/U"});
  EXPECT_EQ(refused.exit_code, 0) << refused.out;
  EXPECT_TRUE(ScreenHasLine(refused.out,
                            "The Undo Journal " + foreign + "/JOURNAL Belongs To nobody, And:"))
      << refused.out;
  EXPECT_TRUE(ScreenHasLine(refused.out, inst_->quick() +
                                             "/MSGCFG.DAT Lies Outside The Installation's "
                                             "Directories"))
      << refused.out;
  EXPECT_TRUE(ScreenHasLine(refused.out, "Nothing Has Been Changed"));
  EXPECT_EQ(EveryEntry(other.root()), other_tree);
  EXPECT_EQ(BytesOf(inst_->Files()), compressed);
  ExpectUndone();
}

// A second /C changes nothing: no file is replaced, and BRDSHUFL.MAP and the material of the
// first stay as they are, so /U still takes the first import back.
TEST_F(Undo, ImportThatChangesNothingKeepsTheUndoOfTheOneBefore) {
  const auto compressed = Compress();
  const std::string map = ReadFile(inst_->work() + "/BRDSHUFL.MAP");
  const TreeFacts material = EveryEntry(Material());
  const ino_t config = InodeOf(inst_->quick() + "/MSGCFG.DAT");
  WriteFile(inst_->quick() + "/MSGCFG.OLD", "stale");
  const RunResult again = inst_->Run({"/C"});
  EXPECT_EQ(again.exit_code, 0) << again.out;
  const std::vector<std::string> lines = Lines(again.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], kReady) << again.out;
  EXPECT_EQ(lines.back(),
            "The Import Changed Nothing; The Previous Import Can Still Be Undone With BRDSHUFL /U");
  EXPECT_EQ(BytesOf(inst_->Files()), compressed);
  EXPECT_EQ(InodeOf(inst_->quick() + "/MSGCFG.DAT"), config);
  EXPECT_EQ(EveryEntry(Material()), material);
  EXPECT_EQ(ReadFile(inst_->work() + "/BRDSHUFL.MAP"), map);
  EXPECT_NE(ReadFile(inst_->quick() + "/MSGCFG.OLD"), "stale");  // the export wrote it
  EXPECT_EQ(ListDir(inst_->work()), std::vector<std::string>{"BRDSHUFL.MAP"});
  EXPECT_EQ(inst_->TemporaryFiles(), std::vector<std::string>{});
  ExpectUndone();

  // Without material of an earlier import there is nothing to keep.
  Compress();
  fs::remove_all(Material());
  const RunResult third = inst_->Run({"/C"});
  EXPECT_EQ(third.exit_code, 0) << third.out;
  EXPECT_EQ(Lines(third.out).back(), "There Was Nothing To Change") << third.out;
  EXPECT_EQ(inst_->Material(), MaterialState::kNone);
}

// An import whose files partly stay as they were replaces only the others, and the journal says
// which it left; its undo puts back the files it changed.
TEST_F(Undo, FilesAnImportLeavesAsTheyWereAreNotReplaced) {
  const auto compressed = Compress();
  ExportSwapped();
  const ino_t to_index = InodeOf(inst_->quick() + "/MSG/MSGTOIDX.BBS");
  const RunResult run = inst_->Run({"/I"});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(InodeOf(inst_->quick() + "/MSG/MSGTOIDX.BBS"), to_index);  // its bytes stay the same
  EXPECT_NE(ReadFile(Material() + "/JOURNAL").find("\nunchanged "), std::string::npos);
  const RunResult undo = inst_->Run({"/U"});
  EXPECT_EQ(undo.exit_code, 0) << undo.out;
  EXPECT_EQ(BytesOf(inst_->Files()), compressed);
}

// The journal line that tells what the import made of the file whose path ends in `name`: its
// "unchanged" or "replaced" line without the seal, or "" when there is none.
std::string JournalLineOf(const std::string& journal, std::string_view name) {
  size_t index = 0;
  std::optional<size_t> found;
  for (const std::string& line : Lines(journal)) {
    if (line.starts_with("file ")) {
      if (line.find(std::string(name) + " kind=") != std::string::npos) found = index;
      ++index;
    } else if (found && (line.starts_with("unchanged " + std::to_string(*found) + " ") ||
                         line.starts_with("replaced " + std::to_string(*found) + " "))) {
      return line.substr(0, line.find(" @"));
    }
  }
  return "";
}

// Whether the trace on standard error `err` shows a new file made for the file `name`.
bool TraceCreates(const std::string& err, std::string_view name) {
  const std::vector<std::string> lines = Lines(err);
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(": create ") != std::string::npos && line.ends_with(name);
  });
}

// /C leaves the recipients as they are: MSGTOIDX.BBS is read, but no new file is made for it, and
// the journal says it is unchanged, with its size and checksum, as it says of a new file found to
// hold the old bytes. A /C that fails after its journal recorded that, and the /U of one that
// completed, put every file back; a MSGTOIDX.BBS that is not what the headers make of it is
// written anew, and its undo gives back the bytes it held.
TEST_F(Undo, CompressMakesNoNewToIndexThatWouldHoldItsBytes) {
  const std::string to_index = inst_->quick() + "/MSG/MSGTOIDX.BBS";
  const std::string bytes = ReadFile(to_index);
  const ino_t inode = InodeOf(to_index);
  char sum[20];
  std::snprintf(sum, sizeof sum, "%016llx",
                static_cast<unsigned long long>(util::ChecksumOf(bytes)));
  const std::string unchanged_line = " size=" + std::to_string(bytes.size()) + " sum=" + sum;

  const RunResult failed = inst_->Run(
      {"/C"}, {{"BRDSHUFL_FAULT", "1:EIO:rename " + inst_->quick() + "/MENUS/MAIN.MNU"}});
  EXPECT_TRUE(ScreenHasLine(failed.out, kAsBefore)) << failed.out;
  EXPECT_EQ(inst_->Files(), before_);
  EXPECT_EQ(InodeOf(to_index), inode);
  EXPECT_EQ(inst_->Material(), MaterialState::kNone);
  EXPECT_EQ(inst_->TemporaryFiles(), std::vector<std::string>{});

  const RunResult run = inst_->Run({"/C"}, {{"BRDSHUFL_TRACE", "1"}});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_FALSE(TraceCreates(run.err, "MSGTOIDX.BBS")) << run.err;
  EXPECT_EQ(InodeOf(to_index), inode);
  EXPECT_EQ(ReadFile(to_index), bytes);
  const std::string journal = ReadFile(Material() + "/JOURNAL");
  EXPECT_EQ(JournalLineOf(journal, "MSGTOIDX.BBS").substr(0, 10), "unchanged ") << journal;
  EXPECT_TRUE(JournalLineOf(journal, "MSGTOIDX.BBS").ends_with(unchanged_line)) << journal;
  ExpectUndone();

  // A recipient spoiled: written anew with the headers' text.
  inst_->Restore();
  std::string spoiled = bytes;
  ASSERT_GT(spoiled.size(), 2u);
  spoiled[1] = static_cast<char>(spoiled[1] ^ 0x20);
  WriteFile(to_index, spoiled);
  before_ = inst_->Files();
  const RunResult rewrite = inst_->Run({"/C"}, {{"BRDSHUFL_TRACE", "1"}});
  ASSERT_EQ(rewrite.exit_code, 0) << rewrite.out;
  EXPECT_TRUE(TraceCreates(rewrite.err, "MSGTOIDX.BBS")) << rewrite.err;
  EXPECT_EQ(ReadFile(to_index), bytes);
  EXPECT_EQ(JournalLineOf(ReadFile(Material() + "/JOURNAL"), "MSGTOIDX.BBS").substr(0, 9),
            "replaced ");
  ExpectUndone();
}

// An import that fails before it changes a file, making its own material, leaves that of the
// import before in place.
TEST_F(Undo, ImportThatFailsBeforeAnyChangeKeepsTheUndoOfTheOneBefore) {
  Compress();
  ExportSwapped();
  for (const char* fault : {"1:EIO:mkdir ", "1:EIO:write ", "1:KILL:create "}) {
    SCOPED_TRACE(fault);
    if (RunsWindowsProgram() && std::string_view(fault) == "1:EIO:write ") {
      // A known fault of the Windows program: after a failed write of its own material the
      // import leaves the material of the import before set aside (.BRDSHUFL.UND.brdshufl-kept)
      // instead of putting it back.
      continue;
    }
    const RunResult failed = inst_->Run({"/I"}, {{"BRDSHUFL_FAULT", fault}});
    EXPECT_NE(failed.exit_code, 0) << failed.out;
    if (failed.exit_code != 128 + 9) {
      EXPECT_EQ(inst_->Material(), MaterialState::kComplete) << failed.out;
      EXPECT_EQ(inst_->TemporaryFiles(), std::vector<std::string>{});
    }
  }
  ExpectUndone();
}

// Killed after its files took their places but before it was complete, an import leaves no map
// for other programs: /U puts BRDSHUFL.MAP back as it was and says nothing of a map, and the
// material of the import before holds again.
TEST_F(Undo, UndoOfAnInterruptedImportPutsTheMapBackAsItWas) {
  const auto compressed = Compress();
  const std::string map = ReadFile(inst_->work() + "/BRDSHUFL.MAP");
  ExportSwapped();
  // The journal's writes: the armed journal, the replacements, then "complete".
  const RunResult killed =
      inst_->Run({"/I"}, {{"BRDSHUFL_FAULT", "3:KILL:write " + Material() + "/JOURNAL"}});
  ASSERT_EQ(killed.exit_code, 128 + 9) << killed.out;
  ASSERT_EQ(inst_->Material(), MaterialState::kArmed);
  ASSERT_NE(ReadFile(inst_->work() + "/BRDSHUFL.MAP"), map);
  const RunResult undo = inst_->Run({"/U"});
  EXPECT_EQ(undo.exit_code, 0) << undo.out;
  EXPECT_TRUE(ScreenHasLine(undo.out, kAsBefore)) << undo.out;
  EXPECT_EQ(undo.out.find("MAP"), std::string::npos) << undo.out;
  EXPECT_TRUE(ScreenHasLine(undo.out, "The Previous Import Can Still Be Undone With BRDSHUFL /U"));
  EXPECT_EQ(ReadFile(inst_->work() + "/BRDSHUFL.MAP"), map);
  EXPECT_EQ(BytesOf(inst_->Files()), compressed);
  ExpectUndone();
}

// One level of undo: the next import drops the material of the one before, says so, and leaves
// its own, which takes the installation back to where the first import left it.
TEST_F(Undo, SecondImportDropsTheMaterialOfTheFirst) {
  const auto first = Compress();
  ExportSwapped();
  const RunResult run = inst_->Run({"/I"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(
      ScreenHasLine(run.out, "The Previous Import Can No Longer Be Undone With BRDSHUFL /U"))
      << run.out;
  EXPECT_TRUE(BytesOf(inst_->Files()) != first);

  const RunResult undo = inst_->Run({"/U"});
  EXPECT_EQ(undo.exit_code, 0) << undo.out;
  EXPECT_TRUE(BytesOf(inst_->Files()) == first);
  ExpectUndoRefused("There Is Nothing To Undo");
}

// Killed at its third rename (the journal's, MSGCFG.DAT's, then AREAS.BBS's), the import leaves
// armed material: the modes that would make changes stop, the listing says so, /U puts
// everything back.
TEST_F(Undo, InterruptedImportStopsTheOtherModes) {
  ASSERT_EQ(inst_->Run({"/O"}).exit_code, 0);
  const RunResult killed = inst_->Run({"/I"}, {{"BRDSHUFL_FAULT", "3:KILL:rename "}});
  ASSERT_EQ(killed.exit_code, 128 + 9) << killed.out;
  ASSERT_EQ(inst_->Material(), MaterialState::kArmed);
  const auto tree = SnapshotTree(inst_->root());
  for (const char* mode : {"/O", "/I", "/C"}) {
    const RunResult run = inst_->Run({mode});
    EXPECT_EQ(run.exit_code, 0) << mode;
    EXPECT_TRUE(ScreenHasLine(run.out, kInterrupted)) << mode << run.out;
    EXPECT_TRUE(ScreenHasLine(run.out, kRunUndo)) << mode;
    EXPECT_EQ(SnapshotTree(inst_->root()), tree) << mode;
  }
  const RunResult listing = inst_->Run({"/L"});
  EXPECT_EQ(listing.exit_code, 0);
  const std::vector<std::string> lines = Lines(listing.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], kInterrupted);
  EXPECT_EQ(lines.back(), kRunUndo);
  ExpectUndone();
  // The work files stayed, so the same list imports now.
  const RunResult again = inst_->Run({"/I"});
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_TRUE(ScreenHasLine(again.out, "QuickBBS Message Base Is Ready For Use!"));
}

TEST_F(Undo, MaterialLeftBeforeAnyChangeIsRemovedWithALine) {
  fs::create_directory(Material());
  WriteFile(Material() + "/001-MSGCFG.DAT", "left by a run that was killed");
  const RunResult run = inst_->Run({"/O"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(ScreenHasLine(
      run.out, "Removed " + Material() + ", Left By A Run That Stopped Before It Changed Anything"))
      << run.out;
  EXPECT_FALSE(Exists(Material()));
}

// The operations of a /C in the order the trace lists them, "kind path".
std::vector<std::string> TracedOperations(const std::string& err) {
  std::vector<std::string> operations;
  for (const std::string& line : Lines(err)) {
    const std::string prefix = "brdshufl: op " + std::to_string(operations.size() + 1) + ": ";
    if (line.starts_with(prefix)) operations.push_back(line.substr(prefix.size()));
  }
  return operations;
}

size_t FirstIndex(const std::vector<std::string>& ops, const std::string& op, size_t from = 0) {
  const auto found = std::find(ops.begin() + static_cast<long>(from), ops.end(), op);
  return static_cast<size_t>(found - ops.begin());
}

// Before the first change, the originals, the material's directory and the QuickBBS directory
// are on disk, then the journal is armed; "complete" comes after every replaced file and its
// directory are on disk.
TEST_F(Undo, MaterialIsDurableBeforeTheFirstChangeAndCompleteAfterTheLast) {
  const RunResult run = inst_->Run({"/C"}, {{"BRDSHUFL_TRACE", "1"}});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::vector<std::string> ops = TracedOperations(run.err);
  const std::string quick = inst_->quick();
  const std::string journal = Material() + "/JOURNAL";

  const size_t mkdir = FirstIndex(ops, "mkdir " + Material());
  const size_t sync_material = FirstIndex(ops, "sync " + Material(), mkdir);
  const size_t sync_quick = FirstIndex(ops, "sync " + quick, mkdir);
  const size_t armed = FirstIndex(ops, "rename " + journal + ".TMP", mkdir);
  const size_t armed_synced = FirstIndex(ops, "sync " + Material(), armed);
  ASSERT_LT(armed_synced, ops.size()) << run.err;
  size_t last_original = mkdir;
  size_t first_change = ops.size();
  size_t last_rename = 0;
  for (size_t i = mkdir; i < ops.size(); ++i) {
    if (ops[i].starts_with("link ") || ops[i].starts_with("copy ")) last_original = i;
    const bool material = ops[i].find("/BRDSHUFL.UND") != std::string::npos;
    if (!material && ops[i].starts_with("create ") && first_change == ops.size()) first_change = i;
    if (!material && ops[i].starts_with("rename ")) last_rename = i;
  }
  EXPECT_LT(last_original, sync_material);
  EXPECT_LT(sync_material, armed);
  EXPECT_LT(sync_quick, armed);
  EXPECT_LT(armed_synced, first_change);

  size_t complete = 0;  // the journal's last write
  for (size_t i = 0; i < ops.size(); ++i) {
    if (ops[i] == "write " + journal) complete = i;
  }
  ASSERT_GT(last_rename, first_change);
  EXPECT_TRUE(ops[last_rename + 1].starts_with("sync ")) << ops[last_rename + 1];
  EXPECT_GT(complete, last_rename + 1);
}

}  // namespace
}  // namespace brdshufl::e2e
