#include "host/file_handle.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "host/disk.h"
#include "host/dos_errors.h"
#include "host/file_seam.h"
#include "host/file_system.h"
#include "host/native_fs.h"
#include "host/run_end.h"
#include "util/checksum.h"

namespace brdshufl::host {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

// Sorted because a directory iterator gives its entries in no particular order. Tests compare the
// whole list, so a temporary file left behind shows up as an extra name.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

HostPath Host(const std::string& path) { return {path, 0}; }

class FileHandleTest : public ::testing::Test {
 protected:
  // Each byte is the digit of its own offset, so a read shows where it started. The stream is a
  // temporary, so the file is written out and closed before the test body opens it.
  void SetUp() override { std::ofstream(file_, std::ios::binary) << "0123456789"; }
  // Runs also when an ASSERT leaves the test early; otherwise an armed fault would strike the next
  // test in the process.
  void TearDown() override { SetFaultPlan({}); }

  // Must stay declared before file_, whose initializer uses it: members are initialized in order
  // of declaration.
  TempDir dir_;
  const std::string file_ = dir_ / "MSGCFG.DAT";
};

TEST_F(FileHandleTest, ShortReadIsReadPastEnd) {
  FileHandle handle;
  ASSERT_EQ(FileHandle::Open(Host(file_), FileHandle::Access::kReadOnly, handle), 0);
  std::vector<uint8_t> bytes(4);
  // Offset 6 plus 4 bytes ends exactly at the size of 10, so this read is complete. From offset 8
  // only two bytes are left for the same buffer, which makes the next read short.
  handle.ReadAt(6, bytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "6789");
  try {
    handle.ReadAt(8, bytes);
    FAIL() << "short read succeeded";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kReadPastEnd);
    EXPECT_EQ(error.location(), "read " + file_);
  }
}

TEST_F(FileHandleTest, WriteToFileOpenForReadingIsFileNotOpen) {
  FileHandle handle;
  ASSERT_EQ(FileHandle::Open(Host(file_), FileHandle::Access::kReadOnly, handle), 0);
  const std::vector<uint8_t> bytes{'x'};
  try {
    // The open itself succeeds; the wrong access is reported only here, with the same code that a
    // closed handle gives.
    handle.WriteAt(0, bytes);
    FAIL() << "write succeeded";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kFileNotOpen);
    EXPECT_EQ(error.location(), "write " + file_);
  }
}

TEST_F(FileHandleTest, ClosedHandleFailsAsFileNotOpen) {
  FileHandle handle;
  ASSERT_EQ(FileHandle::Open(Host(file_), FileHandle::Access::kReadWrite, handle), 0);
  handle.Close();
  EXPECT_FALSE(handle.is_open());
  handle.Close();  // a second close does nothing
  std::vector<uint8_t> bytes(1);
  try {
    handle.ReadAt(0, bytes);
    FAIL() << "read succeeded";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kFileNotOpen);
  }
}

TEST_F(FileHandleTest, FaultOnCloseIsReported) {
  FileHandle handle;
  ASSERT_EQ(FileHandle::Open(Host(file_), FileHandle::Access::kReadWrite, handle), 0);
  FaultPlan plan;
  plan.FailAt = 1;
  plan.Error = EIO;
  plan.Filter = "close";
  SetFaultPlan(plan);
  try {
    handle.Close();
    FAIL() << "close succeeded";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kHardwareFailure);
    EXPECT_EQ(error.location(), "close " + file_);
  }
  EXPECT_FALSE(handle.is_open());
}

TEST_F(FileHandleTest, CheckReplaceableCreatesNothing) {
  // The three names are an exact match, the same file in other case, and a file that does not
  // exist yet; all must pass without a throw.
  FileHandle::CheckReplaceable(Host(file_));
  FileHandle::CheckReplaceable(Host(dir_ / "msgcfg.dat"));
  FileHandle::CheckReplaceable(Host(dir_ / "NEW.DAT"));
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"MSGCFG.DAT"});
}

// Puts both calls through the same cases, so that a check made in advance gives the same error and
// location as the replacement itself.
TEST_F(FileHandleTest, CheckReplaceableFailsAsReplacementWould) {
  // A directory under the target's name cannot be replaced by a file, which gives the access
  // denied case.
  fs::create_directory(dir_ / "AREAS.BBS");
  struct Case {
    std::string target;
    int error;
  };
  for (const Case& c :
       {Case{dir_ / "nodir/MSGCFG.DAT", kPathNotFound}, Case{dir_ / "AREAS.BBS", kAccessDenied}}) {
    for (const bool begin : {false, true}) {
      try {
        if (begin) {
          // The returned handle is not kept. Should the call wrongly succeed, the handle is
          // destroyed at once and control reaches ADD_FAILURE.
          FileHandle::BeginReplacement(Host(c.target));
        } else {
          FileHandle::CheckReplaceable(Host(c.target));
        }
        ADD_FAILURE() << c.target << " taken as replaceable";
      } catch (const RunError& error) {
        EXPECT_EQ(error.code(), c.error) << c.target;
        EXPECT_EQ(error.location(), "create " + c.target);
      }
    }
  }
  // Neither the checks nor the failed replacements may leave a temporary file; AREAS.BBS is the
  // directory made above.
  EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"AREAS.BBS", "MSGCFG.DAT"}));
}

// A descriptor's size follows its own writes and is asked anew after a write through another.
TEST_F(FileHandleTest, SizeFollowsWritesThroughEveryDescriptor) {
  FileHandle reader;
  FileHandle writer;
  ASSERT_EQ(FileHandle::Open(Host(file_), FileHandle::Access::kReadWrite, reader), 0);
  ASSERT_EQ(FileHandle::Open(Host(file_), FileHandle::Access::kReadWrite, writer), 0);
  EXPECT_EQ(reader.Size(), 10u);
  const std::string more = "abc";
  const std::span bytes(reinterpret_cast<const uint8_t*>(more.data()), more.size());
  writer.WriteAt(10, bytes);
  EXPECT_EQ(writer.Size(), 13u);
  EXPECT_EQ(reader.Size(), 13u);
  reader.WriteAt(20, bytes);
  EXPECT_EQ(reader.Size(), 23u);
  EXPECT_EQ(writer.Size(), 23u);
}

// The check of a file that will be opened for writing fails as the open would.
TEST_F(FileHandleTest, CheckOpensFailsAsOpenWould) {
  fs::create_directory(dir_ / "AREAS.BBS");
  struct Case {
    std::string path;
    FileHandle::Access access;
    int error;
  };
  for (const Case& c : {Case{file_, FileHandle::Access::kReadWrite, 0},
                        Case{dir_ / "AREAS.BBS", FileHandle::Access::kReadWrite, kAccessDenied},
                        Case{dir_ / "AREAS.BBS", FileHandle::Access::kAppend, kAccessDenied},
                        Case{dir_ / "AREAS.BBS", FileHandle::Access::kAskWrite, kAccessDenied},
                        Case{dir_ / "NONE.DAT", FileHandle::Access::kReadWrite, kFileNotFound}}) {
    FileHandle handle;
    EXPECT_EQ(FileHandle::CheckOpens(Host(c.path), c.access), c.error) << c.path;
    EXPECT_EQ(FileHandle::Open(Host(c.path), c.access, handle), c.error) << c.path;
  }
}

// A replacement written to a named work file, as LASTREAD.BBS is through Lastread.tmp.
class WorkFileReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(target_, std::ios::binary) << "old pointers";
    // chmod is not subject to the umask, so the target has exactly these bits wherever the test
    // runs, and the later comparison with 0640 holds.
    ASSERT_EQ(::chmod(target_.c_str(), 0640), 0);
  }
  void TearDown() override { SetFaultPlan({}); }

  // Uses EXPECT because a fatal assertion is allowed only in a function returning void. After a
  // failed stat the caller gets a zeroed structure.
  static struct stat Stat(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
  }

  // Writes "new pointers" to a replacement of LASTREAD.BBS through the work file.
  FileHandle Written() {
    const HostPath work = Host(dir_ / "LASTREAD.TMP");
    // The target is named in lower case on purpose: it has to find the existing LASTREAD.BBS
    // rather than make a second file. The handle comes back uncommitted, so a caller that drops it
    // abandons the replacement.
    FileHandle handle = FileHandle::BeginReplacement(Host(dir_ / "lastread.bbs"), &work);
    const std::string text = "new pointers";
    handle.WriteAt(0, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return handle;
  }

  TempDir dir_;
  const std::string target_ = dir_ / "LASTREAD.BBS";
};

TEST_F(WorkFileReplacementTest, WorkFileTakesTheTargetsNameAndPermissionBits) {
  FileHandle handle = Written();
  EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"LASTREAD.BBS", "LASTREAD.TMP"}));
  // Taken before the commit because a rename keeps the inode. Copying the bytes into the old
  // target would give the right contents but a different inode number from this one.
  const ino_t work_inode = Stat(dir_ / "LASTREAD.TMP").st_ino;
  handle.Commit();
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"LASTREAD.BBS"});
  EXPECT_EQ(test_support::ReadFile(target_), "new pointers");
  EXPECT_EQ(Stat(target_).st_ino, work_inode);
  // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(Stat(target_).st_mode & 07777, 0640u);
}

TEST_F(WorkFileReplacementTest, OwnerAndGroupKeptWherePermitted) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged process may give a file away";
  // Owner and group get different numbers, so mixing them up would fail the checks below.
  ASSERT_EQ(::chown(target_.c_str(), 12345, 23456), 0);
  Written().Commit();
  EXPECT_EQ(Stat(target_).st_uid, 12345u);
  EXPECT_EQ(Stat(target_).st_gid, 23456u);
  EXPECT_EQ(Stat(target_).st_mode & 07777, 0640u);
}

TEST_F(WorkFileReplacementTest, FailedCommitLeavesTheTargetAndNoWorkFile) {
  for (const char* kind : {"commit", "rename"}) {
    FaultPlan plan;
    plan.FailAt = 1;
    plan.Error = EIO;
    plan.Filter = kind;
    SetFaultPlan(plan);
    {
      FileHandle handle = Written();
      EXPECT_THROW(handle.Commit(), RunError) << kind;
    }
    EXPECT_EQ(test_support::ReadFile(target_), "old pointers");
    EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"LASTREAD.BBS"}) << kind;
  }
}

// The group flushes its new files together; one that does not reach the disk stops the group
// before any target is touched.
TEST_F(WorkFileReplacementTest, GroupWhoseFlushFailsLeavesEveryTarget) {
  {
    ReplacementGroup group;
    Written().Commit();
    FaultPlan plan;
    plan.FailAt = 1;
    plan.Error = EIO;
    plan.Filter = "sync";
    SetFaultPlan(plan);
    EXPECT_THROW(group.Commit(), RunError);
    SetFaultPlan({});
  }
  EXPECT_EQ(test_support::ReadFile(target_), "old pointers");
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"LASTREAD.BBS"});
}

// A group of more new files than it keeps open for their flush (a large menu directory) puts
// every one in place all the same, holding a bounded number of descriptors.
TEST_F(WorkFileReplacementTest, GroupOfManyReplacementsHoldsFewDescriptors) {
  constexpr int kFiles = 300;
  const auto name = [this](int i) { return dir_ / ("MENU" + std::to_string(i) + ".MNU"); };
  {
    ReplacementGroup group;
    for (int i = 0; i < kFiles; ++i) {
      FileHandle handle = FileHandle::BeginReplacement(Host(name(i)));
      const std::string text = "menu " + std::to_string(i);
      handle.WriteAt(0, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
      handle.Commit();
    }
    EXPECT_LE(group.HeldDescriptors(), 128u);
    EXPECT_GT(group.HeldDescriptors(), 0u);
    group.Commit();
  }
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(test_support::ReadFile(name(i)), "menu " + std::to_string(i));
  }
}

// In a group, a committed replacement waits: its target stays, an open of the target reads the
// new file, and the group's commit puts every one in place; a group dropped uncommitted leaves
// every target as it was and no new file.
TEST_F(WorkFileReplacementTest, GroupPutsItsReplacementsInPlaceTogether) {
  std::ofstream(dir_ / "MSGCFG.DAT", std::ios::binary) << "old config";
  {
    ReplacementGroup group;
    Written().Commit();
    EXPECT_EQ(test_support::ReadFile(target_), "old pointers");
    FileHandle reader;
    ASSERT_EQ(FileHandle::Open(Host(dir_ / "lastread.bbs"), FileHandle::Access::kReadOnly, reader),
              0);
    std::vector<uint8_t> bytes(12);
    reader.ReadAt(0, bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new pointers");
    ASSERT_EQ(group.pending().size(), 1u);
    EXPECT_EQ(group.pending()[0].Target, target_);
    EXPECT_EQ(group.pending()[0].Temp, dir_ / "LASTREAD.TMP");
    EXPECT_EQ(group.pending()[0].Size, 12u);
    EXPECT_EQ(group.pending()[0].Checksum, util::ChecksumOf("new pointers"));
    EXPECT_FALSE(group.pending()[0].Flushed);
    group.Flush();
    EXPECT_TRUE(group.pending()[0].Flushed);
    group.Commit();
  }
  EXPECT_EQ(test_support::ReadFile(target_), "new pointers");
  EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"LASTREAD.BBS", "MSGCFG.DAT"}));

  std::ofstream(target_, std::ios::binary) << "old pointers";
  {
    ReplacementGroup group;
    Written().Commit();
  }
  EXPECT_EQ(test_support::ReadFile(target_), "old pointers");
  EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"LASTREAD.BBS", "MSGCFG.DAT"}));
}

// A replacement withdrawn from the group leaves its target as it was and no new file; the others
// still take their places.
TEST_F(WorkFileReplacementTest, WithdrawnReplacementLeavesItsTarget) {
  const std::string config = dir_ / "MSGCFG.DAT";
  std::ofstream(config, std::ios::binary) << "old config";
  struct stat info {};
  ASSERT_EQ(::stat(target_.c_str(), &info), 0);
  const ino_t inode = info.st_ino;
  {
    ReplacementGroup group;
    Written().Commit();
    FileHandle other = FileHandle::BeginReplacement(Host(config));
    other.WriteAt(0, std::span(reinterpret_cast<const uint8_t*>("new config"), 10));
    other.Commit();
    ASSERT_EQ(group.pending().size(), 2u);
    group.Withdraw({target_});
    ASSERT_EQ(group.pending().size(), 1u);
    EXPECT_EQ(group.pending()[0].Target, config);
    group.Commit();
  }
  ASSERT_EQ(::stat(target_.c_str(), &info), 0);
  EXPECT_EQ(info.st_ino, inode);
  EXPECT_EQ(test_support::ReadFile(target_), "old pointers");
  EXPECT_EQ(test_support::ReadFile(config), "new config");
  EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"LASTREAD.BBS", "MSGCFG.DAT"}));
}

// A file found to hold what its replacement would write is closed and left as it is; in a group
// it counts among the unchanged files with the size and checksum of its bytes, from its reads
// when they covered it in order, else read once for them. One the group replaces already was
// read in its pending new file, which stays pending.
TEST_F(WorkFileReplacementTest, FileKeptAsItIsCountsAmongTheGroupsUnchangedFiles) {
  // The operations that keeping the file read through `reads` bytes of it takes.
  const auto keep = [](const std::string& path, size_t reads) {
    FileHandle file;
    EXPECT_EQ(FileHandle::Open(Host(path), FileHandle::Access::kReadOnly, file), 0);
    std::vector<uint8_t> bytes(reads);
    file.ReadAt(0, bytes);
    SetFaultPlan({});
    file.KeepAsItIs();
    EXPECT_FALSE(file.is_open());
    return CountedFileOperations();
  };
  const std::string config = dir_ / "MSGCFG.DAT";
  std::ofstream(config, std::ios::binary) << "old config";
  EXPECT_EQ(keep(target_, 12), 1u);  // the close
  {
    ReplacementGroup group;
    EXPECT_EQ(keep(target_, 12), 1u);
    EXPECT_EQ(keep(config, 4), 2u);  // the close and a read of the whole file
    ASSERT_EQ(group.unchanged().size(), 2u);
    EXPECT_EQ(group.unchanged()[0].Target, target_);
    EXPECT_EQ(group.unchanged()[0].Bytes.Size, 12u);
    EXPECT_EQ(group.unchanged()[0].Bytes.Checksum, util::ChecksumOf("old pointers"));
    EXPECT_EQ(group.unchanged()[1].Target, config);
    EXPECT_EQ(group.unchanged()[1].Bytes.Size, 10u);
    EXPECT_EQ(group.unchanged()[1].Bytes.Checksum, util::ChecksumOf("old config"));
    EXPECT_TRUE(group.pending().empty());

    Written().Commit();
    keep(target_, 12);
    EXPECT_EQ(group.unchanged().size(), 2u);
    EXPECT_EQ(group.pending().size(), 1u);
  }
  EXPECT_EQ(test_support::ReadFile(target_), "old pointers");
  EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"LASTREAD.BBS", "MSGCFG.DAT"}));
}

// A replacement in a group carries the size and checksum of the bytes it replaces: from the
// reads of them that went from the start to the end in order, without reading the file again;
// read out of order, or changed since, the file is read once for them.
TEST_F(FileHandleTest, WholeFileDigestRidesOnReadsInOrder) {
  const auto digest_reads = [](const std::string& path, std::string_view bytes_there,
                               const std::vector<std::pair<uint64_t, size_t>>& reads) {
    FileHandle reader;
    EXPECT_EQ(FileHandle::Open(Host(path), FileHandle::Access::kReadOnly, reader), 0);
    for (const auto& [offset, size] : reads) {
      std::vector<uint8_t> bytes(size);
      reader.ReadAt(offset, bytes);
    }
    SetFaultPlan({});
    const Digest digest = WholeFileDigest(path);
    EXPECT_EQ(digest.Size, bytes_there.size());
    EXPECT_EQ(digest.Checksum, util::ChecksumOf(bytes_there));
    return CountedFileOperations();
  };
  // Overlapping reads, still in order.
  EXPECT_EQ(digest_reads(file_, "0123456789", {{0, 4}, {2, 4}, {6, 4}}), 0u);
  // A gap: read once, and that read counts while the file stays as it is.
  const std::string other = dir_ / "AREAS.BBS";
  std::ofstream(other, std::ios::binary) << "areas of a length of their own";
  EXPECT_EQ(digest_reads(other, "areas of a length of their own", {{0, 4}, {6, 4}}), 1u);
  EXPECT_EQ(digest_reads(other, "areas of a length of their own", {}), 0u);

  std::ofstream(file_, std::ios::binary) << "old config";
  ReplacementGroup group;
  FileHandle replacement = FileHandle::BeginReplacement(Host(file_));
  replacement.WriteAt(0, std::span(reinterpret_cast<const uint8_t*>("new"), 3));
  replacement.Commit();
  ASSERT_EQ(group.pending().size(), 1u);
  ASSERT_TRUE(group.pending()[0].Before);
  EXPECT_EQ(group.pending()[0].Before->Size, 10u);
  EXPECT_EQ(group.pending()[0].Before->Checksum, util::ChecksumOf("old config"));
}

// The bytes a replacement in a group takes the place of are those of its target as the
// replacement began, looked at then: a change by another program before that is seen. Where the
// run itself did something since that could change the target (here it renames another file
// over it), the target is looked at again as the replacement is committed.
TEST_F(FileHandleTest, ReplacementLooksAgainAtATargetTheRunMayHaveChanged) {
  const auto read_whole = [](const std::string& path) {
    FileHandle reader;
    ASSERT_EQ(FileHandle::Open(Host(path), FileHandle::Access::kReadOnly, reader), 0);
    std::vector<uint8_t> bytes(reader.Size());
    reader.ReadAt(0, bytes);
  };
  const auto replace = [](const std::string& path, const std::function<void()>& meanwhile) {
    FileHandle replacement = FileHandle::BeginReplacement(Host(path));
    meanwhile();
    replacement.WriteAt(0, std::span(reinterpret_cast<const uint8_t*>("new"), 3));
    replacement.Commit();
  };
  const std::string areas = dir_ / "AREAS.BBS";
  const std::string swap = dir_ / "SWAP.BBS";
  std::ofstream(file_, std::ios::binary) << "old config";
  std::ofstream(areas, std::ios::binary) << "old areas";
  std::ofstream(swap, std::ios::binary) << "swapped in";
  read_whole(file_);
  read_whole(areas);
  std::ofstream(file_, std::ios::binary) << "changed by another";

  ReplacementGroup group;
  replace(file_, [] {});
  replace(areas, [&] { RenameEntry(swap, areas); });
  ASSERT_EQ(group.pending().size(), 2u);
  for (const auto& [pending, bytes] :
       {std::pair{&group.pending()[0], std::string_view("changed by another")},
        std::pair{&group.pending()[1], std::string_view("swapped in")}}) {
    ASSERT_TRUE(pending->Before) << pending->Target;
    EXPECT_EQ(pending->Before->Size, bytes.size()) << pending->Target;
    EXPECT_EQ(pending->Before->Checksum, util::ChecksumOf(bytes)) << pending->Target;
  }
}

// The new file keeps every permission bit of the one it replaces, also those a new file does not
// get by itself (the umask's, the set-user bit, none for the owner's write).
TEST_F(WorkFileReplacementTest, EveryPermissionBitKept) {
  for (const mode_t mode : {0640u, 0666u, 0604u, 04755u, 0444u}) {
    ASSERT_EQ(::chmod(target_.c_str(), mode), 0);
    FileHandle handle = FileHandle::BeginReplacement(Host(target_));
    handle.Commit();
    EXPECT_EQ(Stat(target_).st_mode & 07777, mode) << std::oct << mode;
  }
}

// What the run found of a name (a symbolic link followed, an open file's mode) holds only until
// the run itself changes that name.
TEST_F(WorkFileReplacementTest, OwnChangeOfANameIsSeenByTheNextReplacement) {
  const std::string link = dir_ / "COMBINED.BBS";
  ASSERT_EQ(::symlink(target_.c_str(), link.c_str()), 0);
  EXPECT_EQ(ReplacementFinalPath(Host(link)), target_);
  ASSERT_EQ(TryRemoveFile(Host(link)), 0);
  FileHandle made;
  ASSERT_EQ(FileHandle::Create(Host(link), made), 0);
  made.Close();
  EXPECT_EQ(ReplacementFinalPath(Host(link)), link);

  FileHandle reader;
  ASSERT_EQ(FileHandle::Open(Host(target_), FileHandle::Access::kReadWrite, reader), 0);
  const std::string other = dir_ / "OTHER.BBS";
  std::ofstream(other, std::ios::binary) << "other";
  ASSERT_EQ(::chmod(other.c_str(), 0600), 0);
  RenameEntry(other, target_);
  FileHandle::BeginReplacement(Host(target_)).Commit();
  EXPECT_EQ(Stat(target_).st_mode & 07777, 0600u);
}

// A name that the directory's kept names lack is replaced as a new file without asking the host
// of it; once the run itself has made the file, a replacement of it is one of a file that exists
// and keeps its permission bits.
TEST_F(WorkFileReplacementTest, FileTheRunMadeIsNoLongerNew) {
  const std::string made = dir_ / "NEW.DAT";
  FileHandle::BeginReplacement(Host(dir_ / "new.dat")).Commit();
  EXPECT_EQ(Stat(made).st_mode & 07777, native::NewFileMode());
  ASSERT_EQ(::chmod(made.c_str(), 0604), 0);
  FileHandle::BeginReplacement(Host(dir_ / "new.dat")).Commit();
  EXPECT_EQ(Stat(made).st_mode & 07777, 0604u);
  EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"LASTREAD.BBS", "NEW.DAT"}));
}

// The temporary file of a replacement has a name of its own beside the target, the same on every
// run; one left by an earlier run is replaced.
TEST_F(WorkFileReplacementTest, TemporaryFileNameIsFixed) {
  const std::string temp = dir_ / ".LASTREAD.BBS.brdshufl-new";
  EXPECT_EQ(ReplacementTempPath(target_), temp);
  std::ofstream(temp, std::ios::binary) << "left by a killed run";
  FileHandle handle = FileHandle::BeginReplacement(Host(target_));
  // Beginning the replacement already empties a leftover file, so none of its bytes can end up in
  // the new target.
  EXPECT_EQ(test_support::ReadFile(temp), "");
  handle.Commit();
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"LASTREAD.BBS"});
}

TEST_F(WorkFileReplacementTest, DiscardRemovesAWorkFileWithoutAFileOperation) {
  FaultPlan plan;
  plan.FailAt = 1;
  plan.Error = EIO;
  SetFaultPlan(plan);
  FileHandle::RemoveWhileUnwinding(Host(dir_ / "LASTREAD.tmp"));
  FileHandle::RemoveWhileUnwinding(Host(dir_ / "NONE.TMP"));
  EXPECT_EQ(CountedFileOperations(), 0u);
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"LASTREAD.BBS"});
}

}  // namespace
}  // namespace brdshufl::host
