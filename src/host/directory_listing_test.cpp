#include "host/directory_listing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/scratch.h"

namespace brdshufl::host {
namespace {

// A run keeps the names of the directories it reads for its whole length, and every run starts
// with none kept. The tests of this binary share one process: each starts as a run does, so that
// what an earlier test kept of a directory it has since removed never answers for a directory
// made anew under the same path.
class ForgetDirectoriesBeforeEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { ForgetDirectories(); }
};

const bool kListenerInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetDirectoriesBeforeEachTest);
  return true;
}();

TEST(DirectoryListingTest, NamesKeptUntilForgotten) {
  ASSERT_TRUE(kListenerInstalled);
  const test_support::TempDir dir;
  test_support::WriteFile(dir / "MSGHDR.BBS", "");
  int error = -1;
  EXPECT_EQ(EntriesMatchingIgnoringCase(dir.path(), "msghdr.bbs", error).size(), 1u);
  EXPECT_EQ(error, 0);
  // Another program's change is not looked for while the names are kept...
  std::filesystem::remove(dir / "MSGHDR.BBS");
  EXPECT_EQ(EntriesMatchingIgnoringCase(dir.path(), "msghdr.bbs", error).size(), 1u);
  // ...and is seen once they are forgotten, as at the start of the next run.
  ForgetDirectories();
  EXPECT_TRUE(EntriesMatchingIgnoringCase(dir.path(), "msghdr.bbs", error).empty());
}

// An open for writing answers for the file's writability once closed, only while the file is
// the one it opened, with the owner, group and bits it had.
TEST(DirectoryListingTest, OpenForWritingAnswersWhileTheFileIsAsItWas) {
  const std::string path = "/installation/MENUS/MAIN.MNU";
  native::Status info;
  info.Device = 8;
  info.Inode = 12;
  info.Mode = 0644;
  info.CtimeSeconds = 1700000000;
  EXPECT_FALSE(OpenedForWritingAsIs(path, info));
  NoteOpened(path, true, info);
  EXPECT_TRUE(OpenedForWritingAsIs(path, info));
  NoteClosed(path);
  EXPECT_TRUE(OpenedForWritingAsIs(path, info));

  native::Status changed = info;
  changed.CtimeNanoseconds = 1;  // a link made to it
  changed.Links = 2;
  EXPECT_TRUE(OpenedForWritingAsIs(path, changed));
  changed = info;
  changed.Uid = 1000;
  EXPECT_FALSE(OpenedForWritingAsIs(path, changed));
  changed = info;
  changed.Gid = 1000;
  EXPECT_FALSE(OpenedForWritingAsIs(path, changed));
  changed = info;
  changed.Inode = 13;  // another file under the name
  EXPECT_FALSE(OpenedForWritingAsIs(path, changed));
  changed = info;
  changed.Mode = 0444;
  EXPECT_FALSE(OpenedForWritingAsIs(path, changed));

  // The run itself changed the name; and an open only for reading tells nothing.
  NoteNameRemoved(path);
  EXPECT_FALSE(OpenedForWritingAsIs(path, info));
  NoteOpened(path, false, info);
  NoteClosed(path);
  EXPECT_FALSE(OpenedForWritingAsIs(path, info));
}

}  // namespace
}  // namespace brdshufl::host
