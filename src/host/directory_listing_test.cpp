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

}  // namespace
}  // namespace brdshufl::host
