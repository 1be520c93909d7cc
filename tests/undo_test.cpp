// The undo material of an import and /U: what BRDSHUFL.UND holds and when it goes, the order in
// which the material is made durable, the refusals of /U, originals that must be copies, the
// room check, and the modes that stop when an import was interrupted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/area_order.h"
#include "support/undo_state.h"

namespace brdshufl::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAsBefore = "The Installation Is As It Was Before The Import";
constexpr const char* kInterrupted = "An Import Was Interrupted";
constexpr const char* kRunUndo = "Run BRDSHUFL /U To Put The Installation Back As It Was";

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

  TempDir dir_;
  std::optional<SampleCase> inst_;
  InstallationFiles before_;
};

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
  if (::geteuid() == 0) {
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 23456u);
  }
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A message base on another file system: its originals are copies there, and the undo writes
// them back beside their files.
TEST_F(Undo, MessageBaseOnAnotherFileSystem) {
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

// One level of undo: the next import drops the material of the one before, says so, and leaves
// its own, which takes the installation back to where the first import left it.
TEST_F(Undo, SecondImportDropsTheMaterialOfTheFirst) {
  const auto first = Compress();
  ASSERT_EQ(inst_->Run({"/O"}).exit_code, 0);
  std::vector<std::string> list = DosLines(ReadFile(inst_->work() + "/MSGCFG.IDX"));
  if (!list.empty() && list.back().empty()) list.pop_back();  // after the last line end
  ASSERT_GE(list.size(), 2u);
  std::swap(list[0], list[1]);
  WriteFile(inst_->work() + "/MSGCFG.IDX", DosText(list));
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
