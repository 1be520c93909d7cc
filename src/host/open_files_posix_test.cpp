#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/scratch.h"
#include "host/open_files.h"

namespace brdshufl::host {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

// A child process that holds `path` open until it is ended.
class Holder {
 public:
  explicit Holder(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      const char byte = fd >= 0 ? '1' : '0';
      (void)!::write(ready[1], &byte, 1);
      ::pause();
      ::_exit(0);
    }
    char byte = 0;
    ::close(ready[1]);
    (void)!::read(ready[0], &byte, 1);
    ::close(ready[0]);
    opened_ = byte == '1';
  }
  ~Holder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  int pid() const { return static_cast<int>(pid_); }
  bool opened() const { return opened_; }

 private:
  pid_t pid_ = -1;
  bool opened_ = false;
};

// The child is matched by the file it holds, under whatever name it opened it: here a second
// name (a hard link) of the file looked for.
TEST(OpenFiles, FindsTheProcessThatHoldsAFileUnderAnotherNameAndNoOther) {
  TempDir dir;
  WriteFile(dir / "MSGHDR.BBS", "headers");
  WriteFile(dir / "MSGCFG.DAT", "areas");
  ASSERT_EQ(::link((dir / "MSGHDR.BBS").c_str(), (dir / "ALIAS.BBS").c_str()), 0);
  const Holder holder(dir / "ALIAS.BBS");
  ASSERT_TRUE(holder.opened());
  // This process's own descriptor does not count.
  const int own = ::open((dir / "MSGCFG.DAT").c_str(), O_RDONLY);

  const OpenFilesLook look =
      FindOpenFileHolders({dir / "MISSING.BBS", dir / "MSGCFG.DAT", dir / "MSGHDR.BBS"});
  ::close(own);

  ASSERT_EQ(look.Holders.size(), 1u);
  EXPECT_EQ(look.Holders[0].File, 2u);
  EXPECT_EQ(look.Holders[0].Pid, holder.pid());
  // The child is a fork of this test, and goes by its name.
  EXPECT_FALSE(look.Holders[0].Command.empty());
  EXPECT_FALSE(look.NoTable);
}

TEST(OpenFiles, NothingToLookForLooksAtNoProcess) {
  const OpenFilesLook look = FindOpenFileHolders({"/nonexistent/MSGHDR.BBS"});
  EXPECT_TRUE(look.Holders.empty());
  EXPECT_EQ(look.Unseen, 0u);
}

}  // namespace
}  // namespace brdshufl::host
