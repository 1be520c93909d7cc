/*
 * Checks the text of single listing lines without any file, one case per area number and name.
 * Each case compares the whole line and then, separately, the column where the name begins.
 */
#include "driver/listing.h"

#include <gtest/gtest.h>

#include <string>

namespace brdshufl {
namespace {

struct LineCase {
  int area;
  const char* name;
  const char* line;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.area << " \"" << c.name << '"'; }

class ListingLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListingLineTest, PadsTheNumberSoTheNameStartsInColumnThirteen) {
  const LineCase& c = GetParam();
  const std::string line = ListingLine(c.area, c.name);
  EXPECT_EQ(line, c.line);
  const std::string shown = *c.name == '\0' ? "Area Not Defined" : c.name;
  // substr counts from 0, so offset 12 is column 13.
  EXPECT_EQ(line.substr(12), shown);
}

// The numbers sit on both sides of each change in width, 9 and 10, 99 and 100. " Blanks Kept "
// shows that a name is neither trimmed at its ends nor taken for an empty one.
INSTANTIATE_TEST_SUITE_P(Areas, ListingLineTest,
                         ::testing::Values(LineCase{1, "General", "Area: 1     General"},
                                           LineCase{9, "Nine", "Area: 9     Nine"},
                                           LineCase{10, "Ten", "Area: 10    Ten"},
                                           LineCase{99, "Ninety-Nine", "Area: 99    Ninety-Nine"},
                                           LineCase{100, "Hundred", "Area: 100   Hundred"},
                                           LineCase{150, "", "Area: 150   Area Not Defined"},
                                           LineCase{200, " Blanks Kept ",
                                                    "Area: 200    Blanks Kept "},
                                           LineCase{7, "", "Area: 7     Area Not Defined"}));

}  // namespace
}  // namespace brdshufl
