// The undo knows the installation's files by their bytes, not by their inodes: a copy of the
// installation made after the import (every file a new inode, the originals in the material
// separate copies, the file system free to hand out the old inode numbers again) is put back
// byte for byte, also by a /U that was killed part way on it; a journal whose last append was
// torn by a crash still undoes, one damaged before a later append is refused; and the material
// of the earlier version (journal format 1) is undone as that version undid it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/area_order.h"
#include "support/undo_state.h"
#include "util/checksum.h"

namespace brdshufl::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAsBefore = "The Installation Is As It Was Before The Import";
constexpr const char* kInterrupted = "An Import Was Interrupted";
constexpr int kKilled = 128 + 9;

// `from` copied to `to` with cp -a, as a sysop copies an installation.
void CopyWithCp(const std::string& from, const std::string& to) {
  const RunResult copy = RunProgram("/bin/cp", {"-a", from, to}, {});
  ASSERT_EQ(copy.exit_code, 0) << copy.err;
}

// The inode of every file below `dir`.
std::map<std::string, ino_t> InodesBelow(const std::string& dir) {
  std::map<std::string, ino_t> inodes;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      inodes[fs::relative(entry.path(), dir).string()] = info.st_ino;
    }
  }
  return inodes;
}

class UndoByContent : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SampleToolPath().empty()) GTEST_SKIP() << "no sample tool";
    inst_.emplace(dir_, std::vector<std::string>{"--seed", "11", "--areas", "12", "--messages",
                                                 "30", "--users", "3", "--menus", "2"});
    before_ = inst_->Files();
  }

  std::string Material() const { return inst_->quick() + "/BRDSHUFL.UND"; }
  std::string Journal() const { return Material() + "/JOURNAL"; }

  void Compress() {
    const RunResult run = inst_->Run({"/C"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    ASSERT_EQ(inst_->Material(), MaterialState::kComplete);
    ASSERT_NE(BytesOf(inst_->Files()), BytesOf(before_));
  }

  void ExpectUndone(const std::string& what) {
    const RunResult run = inst_->Run({"/U"});
    EXPECT_EQ(run.exit_code, 0) << what << "\n" << run.out;
    EXPECT_TRUE(ScreenHasLine(run.out, kAsBefore)) << what << "\n" << run.out;
    EXPECT_EQ(inst_->Files(), before_) << what;
    EXPECT_EQ(inst_->Material(), MaterialState::kNone) << what;
    EXPECT_EQ(inst_->TemporaryFiles(), std::vector<std::string>{}) << what;
  }

  TempDir dir_;
  std::optional<SampleCase> inst_;
  InstallationFiles before_;
};

// Copied away and back with cp -a: the old tree still there while the copy is made, so every
// file gets a new inode number; or removed first, so that the file system may give the copy the
// numbers the journal names, each to another file.
TEST_F(UndoByContent, CopiedInstallationIsPutBackByteForByte) {
  for (const bool reuse : {false, true}) {
    SCOPED_TRACE(reuse ? "removed, then copied back" : "copied away and back");
    inst_->Restore();
    Compress();
    const auto inodes = InodesBelow(inst_->root());
    const std::string aside = dir_ / "aside";
    fs::remove_all(aside);
    CopyWithCp(inst_->root(), aside);
    if (reuse) {
      fs::remove_all(inst_->root());
      CopyWithCp(aside, inst_->root());
    } else {
      const std::string moved = dir_ / "moved";
      fs::rename(inst_->root(), moved);
      CopyWithCp(aside, inst_->root());
      fs::remove_all(moved);
    }
    EXPECT_NE(InodesBelow(inst_->root()), inodes);
    ExpectUndone(reuse ? "reused inodes" : "new inodes");
  }
}

// A /U killed at each of its operations on a copy, and again on the copy it left: the next /U
// finishes it, whatever it had put back.
TEST_F(UndoByContent, UndoKilledOnACopyIsFinishedByTheNext) {
  Compress();
  inst_->Keep();  // Restore copies the tree: every run below works on a copy
  uint64_t points = 0;
  for (uint64_t n = SweepStart(); !HasFailure(); n += SweepStride()) {
    inst_->Restore();
    const RunResult run = inst_->Run(
        {"/U"}, {{"BRDSHUFL_FAULT", std::to_string(n) + ":KILL"}, {"BRDSHUFL_TRACE", "1"}});
    if (CountedOperations(run.err) < n) {
      EXPECT_EQ(run.exit_code, 0) << run.out;
      EXPECT_EQ(inst_->Files(), before_) << "a /U that was not killed";
      break;
    }
    ++points;
    const std::string what = "/U killed at operation " + std::to_string(n);
    ASSERT_EQ(run.exit_code, kKilled) << what << "\n" << run.out;
    const std::string copied = dir_ / "copied";
    fs::remove_all(copied);
    fs::rename(inst_->root(), copied);
    CopyWithCp(copied, inst_->root());
    fs::remove_all(copied);
    const RunResult again = inst_->Run({"/U"});
    EXPECT_EQ(again.exit_code, 0) << what << "\n" << again.out;
    EXPECT_TRUE(ScreenHasLine(again.out, kAsBefore) ||
                ScreenHasLine(again.out, "There Is Nothing To Undo"))
        << what << "\n"
        << again.out;
    EXPECT_EQ(inst_->Files(), before_) << what;
    EXPECT_EQ(inst_->Material(), MaterialState::kNone) << what;
  }
  EXPECT_GT(points, SampledPoints(10));
}

// Killed once the journal recorded the replacements and before the first of them took its
// file's place; then the append is torn as a power cut tears it: a block of it never written
// (a hole of zeros before a piece that reached the disk), or what a reused block held of an
// earlier journal in its place. The import reads as interrupted before that append, and /U puts
// back everything.
TEST_F(UndoByContent, TornLastAppendStillUndoes) {
  Compress();
  const std::string earlier = ReadFile(Journal());
  inst_->Restore();
  const RunResult killed =
      inst_->Run({"/C"}, {{"BRDSHUFL_FAULT", "1:KILL:rename " + inst_->quick() + "/MSGCFG.DAT"}});
  ASSERT_EQ(killed.exit_code, kKilled) << killed.out;
  const std::string journal = ReadFile(Journal());
  const size_t append = journal.find("\nreplaced ") + 1;
  ASSERT_GT(append, 0u);
  ASSERT_EQ(BytesOf(inst_->Files()), BytesOf(before_));
  inst_->Keep();

  std::string holed = journal;
  std::fill(holed.begin() + static_cast<long>(append) + 10,
            holed.begin() + static_cast<long>(append) + 300, '\0');
  const std::string stale =
      journal.substr(0, append) + earlier.substr(earlier.find("\nreplaced ") + 1);
  for (const std::string& text : {holed, stale, journal.substr(0, journal.size() - 40)}) {
    inst_->Restore();
    WriteFile(Journal(), text);
    const RunResult listing = inst_->Run({"/L"});
    EXPECT_EQ(listing.exit_code, 0) << listing.out;
    EXPECT_TRUE(ScreenHasLine(listing.out, kInterrupted)) << listing.out;
    ExpectUndone("torn at " + std::to_string(text.size()));
  }
}

// A line damaged with a whole line of a later append after it is no torn write: /U refuses,
// naming the line, and changes nothing.
TEST_F(UndoByContent, DamageBeforeALaterAppendIsRefused) {
  Compress();
  std::string journal = ReadFile(Journal());
  const size_t line = journal.find("\nreplaced 2 ") + 1;
  journal[line + 9] ^= 0x01;
  WriteFile(Journal(), journal);
  const auto tree = SnapshotTree(inst_->root());
  const RunResult run = inst_->Run({"/U"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const long number = std::count(journal.begin(), journal.begin() + static_cast<long>(line), '\n');
  EXPECT_TRUE(
      ScreenHasLine(run.out, "The Undo Journal " + Journal() + " Fails Its Own Check: Line " +
                                 std::to_string(number + 1) + " Does Not Read Back As Written"))
      << run.out;
  EXPECT_EQ(SnapshotTree(inst_->root()), tree);
}

// The journal as the earlier version wrote it (format 1): each line sealed by the checksum of
// its words alone, no run id or line numbers, no bytes before in its replaced lines.
std::string AsFormatOne(const std::string& journal) {
  std::string out;
  for (const std::string& line : Lines(journal)) {
    if (line.empty()) continue;
    std::string body = line.substr(0, line.rfind(" @"));
    if (body.starts_with("BRDSHUFL-UNDO ")) body = "BRDSHUFL-UNDO 1";
    if (const size_t old = body.find(" oldsize="); old != std::string::npos) body.resize(old);
    char seal[20];
    std::snprintf(seal, sizeof seal, " #%016llx",
                  static_cast<unsigned long long>(util::ChecksumOf(body)));
    out += body + seal + "\n";
  }
  return out;
}

// Material of format 1 on the installation its import left: undone as that version undid it,
// also when a /U killed part way leaves files put back whose originals have gone.
TEST_F(UndoByContent, FormatOneMaterialIsUndone) {
  for (const uint64_t kill_at : {uint64_t{0}, uint64_t{4}}) {
    SCOPED_TRACE("killed at rename " + std::to_string(kill_at));
    inst_->Restore();
    // Restore copies: the import runs on the tree it leaves, and the /U on the same tree.
    Compress();
    WriteFile(Journal(), AsFormatOne(ReadFile(Journal())));
    ASSERT_TRUE(ReadFile(Journal()).starts_with("BRDSHUFL-UNDO 1 #"));
    if (kill_at != 0) {
      const RunResult killed =
          inst_->Run({"/U"}, {{"BRDSHUFL_FAULT", std::to_string(kill_at) + ":KILL:rename "}});
      ASSERT_EQ(killed.exit_code, kKilled) << killed.out;
      EXPECT_NE(ReadFile(Journal()).find("\nundo #"), std::string::npos);  // its own format
    }
    ExpectUndone("format 1");
  }
}

}  // namespace
}  // namespace brdshufl::e2e
