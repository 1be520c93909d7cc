#include "host/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace brdshufl::host {
namespace {

// True when `fd` is open on /dev/null with the access `flags`.
bool IsDevNull(int fd, int flags) {
  struct stat info {};
  struct stat null_info {};
  if (::fstat(fd, &info) != 0 || ::stat("/dev/null", &null_info) != 0) return false;
  const int status = ::fcntl(fd, F_GETFL);
  return S_ISCHR(info.st_mode) && info.st_rdev == null_info.st_rdev &&
         (status & O_ACCMODE) == flags;
}

// Descriptors are closed in a child process, so that the test program keeps its own.
TEST(StandardStreamsDeathTest, ClosedDescriptorsAreOpenedOnDevNull) {
  EXPECT_EXIT(
      {
        ::close(STDIN_FILENO);
        ::close(STDERR_FILENO);
        EnsureStandardDescriptors();
        const bool ok = IsDevNull(STDIN_FILENO, O_RDONLY) && IsDevNull(STDERR_FILENO, O_WRONLY);
        // The next file opened gets a descriptor above the three.
        const int next = ::open("/dev/null", O_RDONLY);
        std::_Exit(ok && next > 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StandardStreamsDeathTest, AllThreeClosed) {
  EXPECT_EXIT(
      {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        EnsureStandardDescriptors();
        const bool ok = IsDevNull(STDIN_FILENO, O_RDONLY) && IsDevNull(STDOUT_FILENO, O_WRONLY) &&
                        IsDevNull(STDERR_FILENO, O_WRONLY);
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StandardStreamsTest, OpenDescriptorsAreLeftAlone) {
  struct stat before {};
  struct stat after {};
  ASSERT_EQ(::fstat(STDOUT_FILENO, &before), 0);
  EnsureStandardDescriptors();
  ASSERT_EQ(::fstat(STDOUT_FILENO, &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_dev, after.st_dev);
}

}  // namespace
}  // namespace brdshufl::host
