/*
 * Checks the directory lock on a scratch directory: which kinds exclude each other, when a lock
 * ends, and how failures map to results. Two descriptors in one process stand for two runs, a
 * forked child shows what a killed process leaves, and the last test injects errors through the
 * fault seam. The plan set there is shared by the process, so TearDown clears it.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "common/scratch.h"
#include "host/directory_lock.h"
#include "host/file_seam.h"

namespace brdshufl::host {
namespace {

using test_support::TempDir;

class DirectoryLockTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(dir_.path() + "/QBBS"); }
  void TearDown() override { SetFaultPlan({}); }

  // Asks for "qbbs" where SetUp made "QBBS", so each lock also depends on the path being resolved
  // ignoring letter case.
  HostPath Quick() const { return {dir_.path() + "/qbbs/", 0, dir_.path().size()}; }

  TempDir dir_;
};

// Locks are per open directory, so two locks taken in this process meet as two runs would.
TEST_F(DirectoryLockTest, SharedLocksGoTogetherAndAnExclusiveOneGoesAlone) {
  struct Case {
    LockKind first, second;
    LockResult expected;
  };
  for (const Case& c : {Case{LockKind::kShared, LockKind::kShared, LockResult::kTaken},
                        Case{LockKind::kShared, LockKind::kExclusive, LockResult::kBusy},
                        Case{LockKind::kExclusive, LockKind::kShared, LockResult::kBusy},
                        Case{LockKind::kExclusive, LockKind::kExclusive, LockResult::kBusy}}) {
    DirectoryLock first, second;
    ASSERT_EQ(LockDirectory(Quick(), c.first, first), LockResult::kTaken);
    EXPECT_TRUE(first.held());
    EXPECT_EQ(LockDirectory(Quick(), c.second, second), c.expected);
    // A refused attempt must leave `second` empty; only the shared pair ends with both objects
    // holding a lock.
    EXPECT_EQ(second.held(), c.expected == LockResult::kTaken);
  }
}

TEST_F(DirectoryLockTest, TheLockGoesWithItsObjectAndWithItsProcess) {
  {
    DirectoryLock held;
    ASSERT_EQ(LockDirectory(Quick(), LockKind::kExclusive, held), LockResult::kTaken);
    // The move must carry the lock along: were it dropped here, the shared attempt below would be
    // kTaken rather than kBusy.
    DirectoryLock moved = std::move(held);
    DirectoryLock other;
    EXPECT_EQ(LockDirectory(Quick(), LockKind::kShared, other), LockResult::kBusy);
  }
  DirectoryLock again;
  EXPECT_EQ(LockDirectory(Quick(), LockKind::kExclusive, again), LockResult::kTaken);
  // Dropped before the fork, as the child opens the directory anew and its exclusive attempt would
  // be refused while this lock stands.
  again = DirectoryLock();

  // A process killed while it holds the lock leaves none.
  const pid_t child = ::fork();
  if (child == 0) {
    DirectoryLock in_child;
    // _exit runs no destructors, so the child does not destroy its copies of the parent's objects,
    // `dir_` among them.
    if (LockDirectory(Quick(), LockKind::kExclusive, in_child) != LockResult::kTaken) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  DirectoryLock probe;
  // kTaken means that the child does not hold its lock yet. The tries are 2 ms apart and at most
  // 500, about a second of sleep in all.
  for (int i = 0; i < 500 && LockDirectory(Quick(), LockKind::kShared, probe) == LockResult::kTaken;
       ++i) {
    probe = DirectoryLock();
    ::usleep(2000);
  }
  EXPECT_FALSE(probe.held()) << "the child never took the lock";
  ::kill(child, SIGKILL);
  // Once waitpid returns, the child has ended and its descriptors are closed, so the exclusive
  // attempt below cannot meet a lock still being dropped.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(LockDirectory(Quick(), LockKind::kExclusive, probe), LockResult::kTaken);
}

TEST_F(DirectoryLockTest, AMissingDirectoryTakesNoLock) {
  DirectoryLock held;
  EXPECT_EQ(LockDirectory({dir_.path() + "/NONE/", 0, 0}, LockKind::kShared, held),
            LockResult::kNoDirectory);
  // The unmapped drive alone decides this case, before a path is resolved or opened.
  EXPECT_EQ(LockDirectory({"Q:\\QBBS\\", 'Q', 0}, LockKind::kShared, held),
            LockResult::kNoDirectory);
  EXPECT_FALSE(held.held());
}

// What a file system without locks answers, through the fault seam, which picks the lock only
// when its filter names it.
TEST_F(DirectoryLockTest, ALockTheFileSystemRefusesIsUnsupportedAndAnotherHolderIsBusy) {
  for (const int error : {ENOLCK, EOPNOTSUPP, EBADF, EINVAL}) {
    // The injected error takes the place of flock's: flock is not called once the seam has
    // returned one.
    SetFaultPlan({1, error, "lock ", false});
    DirectoryLock held;
    EXPECT_EQ(LockDirectory(Quick(), LockKind::kExclusive, held), LockResult::kUnsupported)
        << error;
    EXPECT_FALSE(held.held());
  }
  SetFaultPlan({1, EWOULDBLOCK, "lock ", false});
  DirectoryLock held;
  EXPECT_EQ(LockDirectory(Quick(), LockKind::kShared, held), LockResult::kBusy);

  SetFaultPlan({1, ENOLCK, "", false});
  EXPECT_EQ(LockDirectory(Quick(), LockKind::kShared, held), LockResult::kTaken);
  // The lock went by uncounted, so it does not shift the numbers of the other operations.
  EXPECT_EQ(CountedFileOperations(), 0u);
}

}  // namespace
}  // namespace brdshufl::host
