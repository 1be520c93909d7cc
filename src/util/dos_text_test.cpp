/*
 * Checks how DOS text is cut into lines. Lines chains the two functions as a reader would, first
 * DosTextBody and then NextDosLine until it returns false, and the table compares its result for
 * each kind of line end. Two more tests look at each function alone.
 */
#include "util/dos_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace brdshufl::util {
namespace {

std::vector<std::string> Lines(std::string_view text) {
  const std::string_view body = DosTextBody(text);
  std::vector<std::string> lines;
  size_t pos = 0;
  std::string_view line;
  while (NextDosLine(body, pos, line)) lines.emplace_back(line);
  return lines;
}

struct LinesCase {
  const char* name;
  std::string_view text;
  std::vector<std::string> lines;
};

class DosTextTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(DosTextTest, SplitsIntoLines) { EXPECT_EQ(Lines(GetParam().text), GetParam().lines); }

// The name becomes the test name. A carriage return is dropped just once and just at the end of a
// line, so "one\r\r\n" keeps one and "a\rb" stays whole. The NUL case passes its length of 5,
// since a plain literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosTextTest,
    ::testing::Values(LinesCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
                      LinesCase{"LfOnly", "one\ntwo\n", {"one", "two"}},
                      LinesCase{"MixedEnds", "one\ntwo\r\nthree\n", {"one", "two", "three"}},
                      LinesCase{"LoneCrInsideLineKept", "a\rb\r\nc\n", {"a\rb", "c"}},
                      LinesCase{"LastLineWithoutEnd", "one\r\ntwo", {"one", "two"}},
                      LinesCase{"TrailingCrAtEnd", "one\r\ntwo\r", {"one", "two"}},
                      LinesCase{"OnlyOneCrRemoved", "one\r\r\n", {"one\r"}},
                      LinesCase{"CtrlZEndsText", "one\r\ntwo\x1a\r\nthree\r\n", {"one", "two"}},
                      LinesCase{"CtrlZAfterLineEnd", "one\r\n\x1a", {"one"}},
                      LinesCase{"CtrlZFirst", "\x1aone\r\n", {}}, LinesCase{"Empty", "", {}},
                      LinesCase{"CrLfAloneIsOneEmptyLine", "\r\n", {""}},
                      LinesCase{"EmptyLinesKept", "\n\r\nx\n\n", {"", "", "x", ""}},
                      LinesCase{
                          "NulKept", std::string_view("a\0b\r\n", 5), {std::string("a\0b", 3)}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(DosTextTest, BodyEndsAtFirstCtrlZ) {
  // Split so that the "d" of "def" is not read as a further digit of \x1a.
  EXPECT_EQ(DosTextBody("abc\x1a"
                        "def\x1a"),
            "abc");
  EXPECT_EQ(DosTextBody("abc"), "abc");
  EXPECT_EQ(DosTextBody(""), "");
}

// A failed call must touch neither output, so `line` starts with a text that the body does not
// contain.
TEST(DosTextTest, NextLineAtEndLeavesLineAndPosition) {
  const std::string_view body = "x\r\n";
  size_t pos = body.size();
  std::string_view line = "unchanged";
  EXPECT_FALSE(NextDosLine(body, pos, line));
  EXPECT_EQ(pos, body.size());
  EXPECT_EQ(line, "unchanged");
}

}  // namespace
}  // namespace brdshufl::util
