// The guards of an installation on Windows (run under wine in CI): the run lock on BRDSHUFL.LCK
// and the look for files that another program holds open.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "host/directory_lock.h"
#include "host/file_seam.h"
#include "host/open_files.h"
#include "host/signals.h"
#include "host/text_windows.h"

namespace brdshufl::host {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

class WindowsGuardTest : public ::testing::Test {
 protected:
  void TearDown() override { SetFaultPlan({}); }
  HostPath Quick() const { return {dir_.path() + "/", 0, 0}; }
  TempDir dir_;
};

// The first exclusive lock makes the lock file, hidden, and it stays; a shared lock before any
// writes nothing and holds nothing. Each lock is a handle of its own, so two taken in this
// process meet as two runs would, and the lock goes with its object.
TEST_F(WindowsGuardTest, SharedLocksGoTogetherAndAnExclusiveOneGoesAlone) {
  {
    DirectoryLock reader;
    EXPECT_EQ(LockDirectory(Quick(), LockKind::kShared, reader), LockResult::kTaken);
    EXPECT_FALSE(reader.held());
    EXPECT_TRUE(test_support::ListDir(dir_.path()).empty());
    DirectoryLock writer;
    EXPECT_EQ(LockDirectory(Quick(), LockKind::kExclusive, writer), LockResult::kTaken);
    EXPECT_TRUE(writer.held());
  }
  const DWORD attributes = ::GetFileAttributesW(WidePath(dir_ / "BRDSHUFL.LCK").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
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
    EXPECT_EQ(LockDirectory(Quick(), c.second, second), c.expected);
    EXPECT_EQ(second.held(), c.expected == LockResult::kTaken);
  }
  DirectoryLock again;
  EXPECT_EQ(LockDirectory(Quick(), LockKind::kExclusive, again), LockResult::kTaken);
}

// A process ended by TerminateProcess while it holds the lock leaves none.
TEST_F(WindowsGuardTest, AKilledProcessLeavesNoLock) {
  EXPECT_EXIT(
      {
        DirectoryLock held;
        if (LockDirectory(Quick(), LockKind::kExclusive, held) != LockResult::kTaken) {
          std::_Exit(1);
        }
        KillProcessNow();
      },
      ::testing::ExitedWithCode(137), "");
  DirectoryLock held;
  EXPECT_EQ(LockDirectory(Quick(), LockKind::kExclusive, held), LockResult::kTaken);
}

TEST_F(WindowsGuardTest, AMissingDirectoryTakesNoLockAndTheSeamPicksTheLock) {
  DirectoryLock held;
  EXPECT_EQ(LockDirectory({dir_.path() + "/NONE/", 0, 0}, LockKind::kShared, held),
            LockResult::kNoDirectory);
  SetFaultPlan({1, ENOLCK, "lock ", false});
  EXPECT_EQ(LockDirectory(Quick(), LockKind::kExclusive, held), LockResult::kUnsupported);
  SetFaultPlan({1, EWOULDBLOCK, "lock ", false});
  EXPECT_EQ(LockDirectory(Quick(), LockKind::kExclusive, held), LockResult::kBusy);
  EXPECT_FALSE(held.held());
}

// A file that another handle holds open is found (its process unnamed where the Restart Manager
// cannot name it, as under wine); a file no one holds, and one that is not there, are not.
TEST_F(WindowsGuardTest, AFileHeldOpenIsFoundAndNoOtherIs) {
  WriteFile(dir_ / "MSGHDR.BBS", "headers");
  WriteFile(dir_ / "AREAS.BBS", "areas");
  const std::vector<std::string> files = {dir_ / "AREAS.BBS", dir_ / "NONE.BBS",
                                          dir_ / "MSGHDR.BBS"};
  EXPECT_TRUE(FindOpenFileHolders(files).Holders.empty());
  const HANDLE held = ::CreateFileW(WidePath(dir_ / "msghdr.bbs").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const OpenFilesLook look = FindOpenFileHolders(files);
  ::CloseHandle(held);
  ASSERT_EQ(look.Holders.size(), 1u);
  EXPECT_EQ(look.Holders[0].File, 2u);
  EXPECT_FALSE(look.NoTable);
  EXPECT_TRUE(FindOpenFileHolders(files).Holders.empty());
}

}  // namespace
}  // namespace brdshufl::host
