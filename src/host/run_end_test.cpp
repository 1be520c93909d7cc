#include "host/run_end.h"

#include <gtest/gtest.h>

namespace brdshufl {
namespace {

TEST(RunEndTest, RuntimeErrorLineHasThreeDigitCodeAndLocation) {
  EXPECT_EQ(RuntimeErrorLine(RunError(2, "open /srv/bbs/qbbs/quickcfg.dat")),
            "Runtime error 002 at open /srv/bbs/qbbs/quickcfg.dat.");
  EXPECT_EQ(RuntimeErrorLine(RunError(162, "read MSGHDR.BBS")),
            "Runtime error 162 at read MSGHDR.BBS.");
}

TEST(RunEndTest, RunErrorKeepsCodeLocationAndNotice) {
  const RunError error(5, "open X", "More than one file matches");
  EXPECT_EQ(error.code(), 5);
  EXPECT_EQ(error.location(), "open X");
  EXPECT_EQ(error.notice(), "More than one file matches");
  EXPECT_EQ(RunError(5, "open X").notice(), "");
}

}  // namespace
}  // namespace brdshufl
