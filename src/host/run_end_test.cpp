/*
 * Checks the wording of the runtime error line and what the error object hands back; the paths are
 * plain text and no file is opened.
 */
#include "host/run_end.h"

#include <gtest/gtest.h>

namespace brdshufl {
namespace {

// Code 2 is padded to 002, while 100 and 203 fill the three digits already. The closing full stop
// comes from the line, so a reason is passed without one.
TEST(RunEndTest, RuntimeErrorLineHasThreeDigitCodeLocationAndReason) {
  EXPECT_EQ(RuntimeErrorLine(RunError(2, "open /srv/bbs/qbbs/QUICKCFG.DAT")),
            "Runtime error 002 at open /srv/bbs/qbbs/QUICKCFG.DAT: file not found.");
  EXPECT_EQ(RuntimeErrorLine(RunError(5, "open /srv/qbbs/COMBINED.BBS")),
            "Runtime error 005 at open /srv/qbbs/COMBINED.BBS: permission denied.");
  EXPECT_EQ(RuntimeErrorLine(RunError(100, "read /srv/qbbs/MSGCFG.DAT")),
            "Runtime error 100 at read /srv/qbbs/MSGCFG.DAT: read past the end of the file.");
  EXPECT_EQ(RuntimeErrorLine(RunError(203, "allocate memory")),
            "Runtime error 203 at allocate memory: out of memory.");
  // A reason of its own stands in place of the words for the number.
  EXPECT_EQ(RuntimeErrorLine(RunError(5, "open /q/AREAS.BBS", {}, "two names match")),
            "Runtime error 005 at open /q/AREAS.BBS: two names match.");
}

TEST(RunEndTest, RunErrorKeepsCodeLocationAndNotice) {
  const RunError error(5, "open X", "More than one file matches");
  EXPECT_EQ(error.code(), 5);
  EXPECT_EQ(error.location(), "open X");
  EXPECT_EQ(error.notice(), "More than one file matches");
  // A notice left out is an empty string.
  EXPECT_EQ(RunError(5, "open X").notice(), "");
}

}  // namespace
}  // namespace brdshufl
