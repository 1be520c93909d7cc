#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/scratch.h"
#include "host/disk.h"
#include "host/run_end.h"
#include "host/users.h"

namespace brdshufl::host {
namespace {

using test_support::TempDir;

// A lookup tells an entry that is not there from one the host will not show.
TEST(DiskTest, LookUpTellsMissingFromUnreadable) {
  const TempDir dir;
  const std::string file = dir.path() + "/JOURNAL";
  test_support::WriteFile(file, "journal");
  const EntryLookup found = LookUp(file);
  ASSERT_TRUE(found.Info);
  EXPECT_EQ(found.Info->Size, 7u);
  EXPECT_FALSE(found.Missing);
  for (const std::string& path : {dir.path() + "/NONE", file + "/INSIDE"}) {
    const EntryLookup none = LookUp(path);
    EXPECT_FALSE(none.Info) << path;
    EXPECT_TRUE(none.Missing) << path;
  }
  ASSERT_EQ(::symlink("LOOP", (dir.path() + "/LOOP").c_str()), 0);
  const EntryLookup loop = LookUp(dir.path() + "/LOOP");
  EXPECT_FALSE(loop.Info);
  EXPECT_FALSE(loop.Missing);
  EXPECT_EQ(loop.Error, ELOOP);
}

// An original is taken as it is: a symbolic link in its place is neither copied nor given the
// owner, mode and time of a file.
TEST(DiskTest, OriginalsAreNotFollowedThroughSymbolicLinks) {
  const TempDir dir;
  const std::string target = dir.path() + "/TARGET";
  const std::string link = dir.path() + "/001-MSGCFG.DAT";
  test_support::WriteFile(target, "someone else's file");
  ::chmod(target.c_str(), 0600);
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_FALSE(IsPlainFile(link));
  EXPECT_TRUE(IsPlainFile(target));
  EXPECT_THROW(CopyFile(link, dir.path() + "/COPY"), RunError);
  EntryInfo info;
  info.Mode = 0666;
  info.Uid = EffectiveUserId();
  EXPECT_THROW(SetEntryInfo(link, info), RunError);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A copy given the facts of its file takes them through the open file.
TEST(DiskTest, CopyKeepsTheFactsItIsGiven) {
  const TempDir dir;
  const std::string from = dir.path() + "/FROM";
  test_support::WriteFile(from, "old bytes");
  EntryInfo keep;
  keep.Mode = 0640;
  keep.Uid = EffectiveUserId();
  keep.Gid = static_cast<uint32_t>(::getegid());
  keep.MtimeSeconds = 1700000000;
  keep.MtimeNanoseconds = 5;
  CopyFile(from, dir.path() + "/TO", &keep);
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/TO").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 5);
  EXPECT_EQ(test_support::ReadFile(dir.path() + "/TO"), "old bytes");
}

TEST(DiskTest, UserNamesFallBackToTheNumber) {
  EXPECT_EQ(UserNameOf(0), "root");
  EXPECT_EQ(UserNameOf(4000000123u), "4000000123");
}

}  // namespace
}  // namespace brdshufl::host
