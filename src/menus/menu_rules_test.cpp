/*
 * Checks the verdict of ExamineMenuRecord against a table of cases, and separately the data text
 * that reports show. A helper fills in each RuleCase; the parameterized test builds a patterned
 * record and the standard tables from it, applies the case's tweak, and only then runs the rules.
 * It compares rule, fault, report count and rewrite, and checks that the examined record is
 * untouched. Record and tables are built anew for each case, so cases share no state.
 */
#include "menus/menu_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace brdshufl {
namespace {

using Tweak = std::function<void(MenuRecord&, AreaTables&)>;

// One record to examine and the verdict expected of it. The tweak runs last, on the finished
// record and tables, so the type, data and table setup cannot overwrite what it sets.
struct RuleCase {
  std::string label;
  uint8_t type;
  std::string data;
  MenuRule rule;
  MenuFault fault = MenuFault::kNone;
  int obsolete = 0;
  std::optional<std::string> rewritten;  // the data written back; nullopt: not written
  Tweak tweak = nullptr;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.label << " '" << c.data << "'"; }

// Areas 12 -> 7, 9 -> 10, 100 -> 99, 7 -> 12, 30 -> 3 and 1 -> 200; 20 keeps its number; the
// first entry for 5 keeps it, a later one moves it to 8; a later entry that would move 9 to 150
// comes too late; an entry past BoardCount moves 33.
// Boards 2, 30 and 40 (twice) were dropped.
AreaTables StandardTables() {
  AreaTables tables;
  // Order matters, as the first entry that moves an area wins: 9 becomes 10, not 150. The pair 12
  // and 7 shows that a number is looked up only once; a second lookup would turn 12 back into 12.
  const std::vector<std::pair<int16_t, int16_t>> moves = {
      {12, 7}, {9, 10}, {100, 99}, {5, 5}, {20, 20}, {7, 12}, {30, 3}, {5, 8}, {9, 150}, {1, 200}};
  for (size_t i = 0; i < moves.size(); ++i) {
    tables.AreaMap[i] = {moves[i].first, moves[i].second};
  }
  // Ten entries count. The one added next, at index 10, lies just past the end, so 33 must keep
  // its number.
  tables.BoardCount = static_cast<int16_t>(moves.size());
  tables.AreaMap[moves.size()] = {33, 44};
  // Counting stops at the first -1, so the slots after the four boards must hold it. The fill has
  // to come before the copy, which it would otherwise wipe out.
  tables.DroppedBoards.fill(-1);
  const int16_t dropped[] = {2, 30, 40, 40};
  std::copy(std::begin(dropped), std::end(dropped), tables.DroppedBoards.begin());
  return tables;
}

// A record whose every byte follows a pattern (none of them "*", "-", "+" or "0" where a rule
// reads past the data), so that a rewrite can be seen to keep the bytes it must keep.
MenuRecord PatternRecord(uint8_t type, std::string_view data) {
  MenuRecord record;
  // 37 is odd, so the 167 bytes all differ and one moved by a rewrite shows up. Offset 85 gets (85
  // * 37 + 11) & 0xFF = 84, the letter T, which is what the leading-number rule meets when the
  // data is empty.
  for (size_t i = 0; i < record.Bytes.size(); ++i) {
    record.Bytes[i] = static_cast<uint8_t>((i * 37 + 11) & 0xFF);
  }
  record.SetMenuType(type);
  record.SetOptionalData(data);
  return record;
}

// Offset 84 is the length byte and position p of the data is offset 84 + p. The byte after the
// seven characters of "abc /M=" is therefore 92, and 165 is the first byte past a full 80.
Tweak ByteAt(size_t offset, uint8_t value) {
  return [offset, value](MenuRecord& record, AreaTables&) { record.Bytes[offset] = value; };
}

// The map and the dropped list stay filled, so these cases show that the zero count alone stops
// both lookups.
Tweak NoBoards() {
  return [](MenuRecord&, AreaTables& tables) { tables.BoardCount = 0; };
}

constexpr auto kLead = MenuRule::kLeadingNumber;
constexpr auto kParam = MenuRule::kParameter;
constexpr auto kNone = MenuRule::kNone;

RuleCase Left(std::string label, uint8_t type, std::string data, Tweak tweak = nullptr) {
  return {std::move(label), type, std::move(data), kNone,
          MenuFault::kNone, 0,    std::nullopt,    std::move(tweak)};
}

// Takes a report count because dropping and moving are independent: area 30 is in both tables, so
// it is reported once and still becomes 3.
RuleCase Renumbered(std::string label, uint8_t type, std::string data, MenuRule rule,
                    std::string rewritten, int obsolete = 0) {
  return {std::move(label), type,     std::move(data),     rule,
          MenuFault::kNone, obsolete, std::move(rewritten)};
}

// A rule applies and reads a number, but nothing is written back; the area may still be reported
// as dropped.
RuleCase Kept(std::string label, uint8_t type, std::string data, MenuRule rule, int obsolete = 0,
              Tweak tweak = nullptr) {
  return {std::move(label), type,     std::move(data), rule,
          MenuFault::kNone, obsolete, std::nullopt,    std::move(tweak)};
}

// Expects no dropped-area reports, since a fault leaves no area number to look up.
RuleCase Faulty(std::string label, uint8_t type, std::string data, MenuRule rule, MenuFault fault,
                Tweak tweak = nullptr) {
  return {std::move(label), type, std::move(data), rule, fault, 0, std::nullopt, std::move(tweak)};
}

std::string Filler(size_t n) { return std::string(n, 'x'); }

std::vector<RuleCase> RuleCases() {
  using F = MenuFault;
  // Several lengths sit right on a limit. "9 " with 77 fillers is 79 characters and grows to
  // exactly 80; with 78 it would reach 81 and is refused. 75 fillers put the slash of "/M=" at
  // position 76, the last one accepted, and 76 put it at 77. The parameter rule reads at most
  // three characters, so "/M=12/X" gives "12/", which does not convert, while "/M=1234" fails on
  // its fourth digit.
  return {
      // The leading-number rule, for types 23, 24, 25 and 27 only.
      Renumbered("LeadingType23", 23, "12 /T", kLead, "7 /T"),
      Renumbered("LeadingType24Grows", 24, "9", kLead, "10"),
      Renumbered("LeadingType25GrowsBeforeText", 25, "9 /T", kLead, "10 /T"),
      Renumbered("LeadingType27Shrinks", 27, "100 x", kLead, "99 x"),
      Renumbered("LeadingBlankAtPositionTwoEndsNumber", 23, "1 2", kLead, "200 2"),
      Renumbered("LeadingHexNumber", 23, "$C x", kLead, "7 x"),
      Renumbered("LeadingSignedNumber", 23, "+9 x", kLead, "10 x"),
      Renumbered("SwappedAreas", 23, "7 x", kLead, "12 x"),
      Renumbered("KeptEntryPassedOverForLaterMove", 23, "5 x", kLead, "8 x"),
      Renumbered("LongestDataStillFits", 23, "9 " + Filler(77), kLead, "10 " + Filler(77)),
      Renumbered("FullDataShrinks", 23, "100 " + Filler(76), kLead, "99 " + Filler(76)),
      Kept("AreaKeptItsNumber", 23, "20 /T", kLead),
      Kept("NoEntryForNumber", 23, "255", kLead),
      Kept("EntryPastBoardCountNotRead", 23, "33 x", kLead),
      Kept("ZeroMatchesNothing", 23, "-0", kLead),
      Left("OtherType", 5, "12"),
      Left("LeadingStar", 23, "*12"),
      Left("LeadingZero", 24, "012 x"),
      Left("EmptyDataStarByte", 23, "", ByteAt(85, '*')),
      Left("EmptyDataZeroByte", 23, "", ByteAt(85, '0')),
      Faulty("EmptyDataOtherByte", 23, "", kLead, F::kNotANumber),
      Faulty("NotANumber", 23, "ABC", kLead, F::kNotANumber),
      Faulty("FourDigitsNoBlank", 23, "1234", kLead, F::kNotANumber),
      Faulty("FourCharactersNoBlank", 24, "/T=5", kLead, F::kNotANumber),
      Faulty("NumberWithLetter", 23, "7x 9", kLead, F::kNotANumber),
      Faulty("BlankBeforeNumber", 23, " 12 x", kLead, F::kBlankBeforeNumber),
      Faulty("BlankBeforeShortNumber", 23, " 5", kLead, F::kBlankBeforeNumber),
      Faulty("NegativeNumber", 23, "-1 x", kLead, F::kOutOfRange),
      Faulty("NumberAbove255", 25, "256", kLead, F::kOutOfRange),
      Faulty("RewriteLongerThan80", 23, "9 " + Filler(78), kLead, F::kRewriteTooLong),
      Faulty("LengthByteAbove80", 23, "12 /T", kLead, F::kLengthTooLarge, ByteAt(84, 81)),
      Left("LengthByteAbove80NoRule", 5, "12 /T", ByteAt(84, 200)),

      // The parameter rule, for any type.
      Renumbered("ParameterInText", 1, "MAIN /M=12 /X", kParam, "MAIN /M=7 /X"),
      Renumbered("LowerCaseParameterGrows", 1, "/m=9", kParam, "/m=10"),
      Renumbered("ParameterAtEnd", 5, "/M=12", kParam, "/M=7"),
      Renumbered("ParameterThreeDigits", 5, "/M=100", kParam, "/M=99"),
      Renumbered("ParameterHex", 5, "/M=$0C", kParam, "/M=7"),
      Renumbered("ParameterBlankAfterOneDigit", 5, "/M=5 x", kParam, "/M=8 x"),
      Renumbered("UpperCaseParameterWins", 5, "/m=9 /M=12", kParam, "/m=9 /M=7"),
      Renumbered("ParameterAfterSlashes", 5, "/M/m=9 //M=12", kParam, "/M/m=9 //M=7"),
      Renumbered("LowerCaseParameterAfterSlashes", 5, "/m/M/m=9 /m=12", kParam, "/m/M/m=10 /m=12"),
      Renumbered("LeadingTypeUsesItsParameter", 23, "9 /M=12", kParam, "9 /M=7"),
      Renumbered("ParameterAtPosition76", 5, Filler(75) + "/M=12", kParam, Filler(75) + "/M=7"),
      Kept("ParameterNoEntry", 5, "/M=123", kParam),
      Left("ParameterStar", 5, "/M=*"),
      Left("ParameterMinus", 5, "/M=-3"),
      Left("ParameterPlus", 5, "/M=+3"),
      Left("ParameterAtEndStarByte", 5, "abc /M=", ByteAt(92, '*')),
      Faulty("ParameterAtEndOtherByte", 5, "abc /M=", kParam, F::kNotANumber),
      Faulty("ParameterNotANumber", 5, "/M=12/X", kParam, F::kNotANumber),
      Faulty("ParameterBlankAfterEquals", 5, "/M= 12", kParam, F::kBlankAfterEquals),
      Faulty("ParameterFourDigits", 5, "/M=1234", kParam, F::kFourthDigit),
      Faulty("ParameterFourHexDigits", 5, "/M=$FF0", kParam, F::kFourthDigit),
      Faulty("ParameterAbove255", 5, "/M=300", kParam, F::kOutOfRange),
      Faulty("ParameterAtPosition77", 5, Filler(76) + "/M=5", kParam, F::kParameterTooLate),
      Faulty("ParameterAtPosition78", 5, Filler(77) + "/M=", kParam, F::kParameterTooLate),
      Left("ParameterAtPosition78StarByte", 5, Filler(77) + "/M=", ByteAt(165, '*')),
      Faulty("ParameterRewriteLongerThan80", 5, "/M=9 " + Filler(75), kParam, F::kRewriteTooLong),

      // Dropped areas.
      Kept("DroppedArea", 23, "2 /T", kLead, 1),
      Kept("DroppedAreaListedTwice", 5, "/M=40", kParam, 2),
      Renumbered("DroppedAreaThatAlsoMoved", 23, "30 x", kLead, "3 x", 1),

      // No area in use: nothing is looked up, but unreadable numbers are still reported.
      Kept("NoBoardsNoRewrite", 23, "12 /T", kLead, 0, NoBoards()),
      Kept("NoBoardsNoObsolete", 23, "2 /T", kLead, 0, NoBoards()),
      Faulty("NoBoardsStillReportsErrors", 23, "ABC", kLead, F::kNotANumber, NoBoards()),
  };
}

class MenuRulesTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(MenuRulesTest, ClassifiesReportsAndRewrites) {
  const RuleCase& c = GetParam();
  MenuRecord record = PatternRecord(c.type, c.data);
  AreaTables tables = StandardTables();
  if (c.tweak) c.tweak(record, tables);
  // Copied after the tweak, so that the comparisons below count its bytes as part of the original.
  const MenuRecord before = record;

  const MenuVerdict verdict = ExamineMenuRecord(record, tables);

  EXPECT_EQ(verdict.Rule, c.rule);
  EXPECT_EQ(verdict.Fault, c.fault);
  EXPECT_EQ(verdict.ObsoleteReports, c.obsolete);
  EXPECT_EQ(record.Bytes, before.Bytes);
  ASSERT_EQ(verdict.Rewrite, c.rewritten.has_value());
  if (c.rewritten) {
    // Only the length byte and the characters in use change; the rest of the field stays.
    MenuRecord expected = before;
    expected.SetOptionalData(*c.rewritten);
    EXPECT_EQ(verdict.Renumbered.OptionalData(), *c.rewritten);
    EXPECT_EQ(verdict.Renumbered.Bytes, expected.Bytes);
  }
}

// The labels become test names, so each must be unique and made of letters and digits, without
// blanks.
INSTANTIATE_TEST_SUITE_P(Cases, MenuRulesTest, ::testing::ValuesIn(RuleCases()),
                         [](const auto& param) { return param.param.label; });

TEST(MenuRulesTest, ReportsShowASingleBlankForAParameterPastPosition76) {
  const AreaTables tables = StandardTables();
  // The slash is at position 77, so the fault is kParameterTooLate and one blank stands in for all
  // 80 characters.
  const MenuRecord late = PatternRecord(5, Filler(76) + "/M=5");
  EXPECT_EQ(ReportedData(late, ExamineMenuRecord(late, tables)), " ");
  const MenuRecord unreadable = PatternRecord(23, "ABC x");
  EXPECT_EQ(ReportedData(unreadable, ExamineMenuRecord(unreadable, tables)), "ABC x");
  MenuRecord overlong = PatternRecord(23, "12 /T");
  // Set after the data, whose setter writes the length byte too. 255 runs past the 80 characters
  // of the field, so the report must cut the text.
  overlong.Bytes[84] = 255;
  EXPECT_EQ(ReportedData(overlong, ExamineMenuRecord(overlong, tables)),
            overlong.OptionalData().substr(0, 80));
  // Needed beside the comparison above, which would also hold if OptionalData() itself gave fewer
  // than 80 characters.
  EXPECT_EQ(ReportedData(overlong, ExamineMenuRecord(overlong, tables)).size(), 80u);
}

}  // namespace
}  // namespace brdshufl
