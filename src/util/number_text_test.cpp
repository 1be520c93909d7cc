/*
 * Runs ParseNumberText over a table of texts, each with the expected number or nullopt for a text
 * that must be refused. PrintTo lets a failing case show its text in the report.
 */
#include "util/number_text.h"

#include <gtest/gtest.h>

namespace brdshufl::util {
namespace {

struct NumberCase {
  const char* text;
  std::optional<int32_t> value;
};

void PrintTo(const NumberCase& number_case, std::ostream* out) {
  *out << '"' << number_case.text << '"';
}

class NumberTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTest, Converts) {
  EXPECT_EQ(ParseNumberText(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// The pairs around the limits matter most: 2147483647 converts and 2147483648 does not, $FFFFFFFF
// is -1 and $100000000 needs a 33rd bit. A blank is accepted before the number but not after it or
// after the sign, and a tab is not a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTextTest,
    ::testing::Values(NumberCase{"12", 12}, NumberCase{"007", 7}, NumberCase{"  5", 5},
                      NumberCase{"+3", 3}, NumberCase{"-3", -3}, NumberCase{"$1f", 31},
                      NumberCase{"$FF", 255}, NumberCase{"-$10", -16}, NumberCase{"$FFFFFFFF", -1},
                      NumberCase{"2147483647", 2147483647}, NumberCase{"-2147483648", INT32_MIN},
                      NumberCase{"2147483648", std::nullopt},
                      NumberCase{"$100000000", std::nullopt}, NumberCase{"", std::nullopt},
                      NumberCase{"   ", std::nullopt}, NumberCase{"+", std::nullopt},
                      NumberCase{"$", std::nullopt}, NumberCase{"-$", std::nullopt},
                      NumberCase{"12 ", std::nullopt}, NumberCase{"1 2", std::nullopt},
                      NumberCase{"7x", std::nullopt}, NumberCase{"$G", std::nullopt},
                      NumberCase{"- 5", std::nullopt}, NumberCase{"12/", std::nullopt},
                      NumberCase{"\t5", std::nullopt}),
    [](const ::testing::TestParamInfo<NumberCase>& param) {
      // Named by index, because the texts hold characters that a test name may not contain.
      return "Case" + std::to_string(param.index);
    });

}  // namespace
}  // namespace brdshufl::util
