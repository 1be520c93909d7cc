#include "menus/menu_rules.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string>

#include "util/number_text.h"

namespace brdshufl {
namespace {

constexpr std::array<uint8_t, 4> kLeadingNumberTypes = {23, 24, 25, 27};
constexpr size_t kNumberTextLength = 3;
// A "/M=" further on leaves no room for a number before the end of the field.
constexpr size_t kLastParameterPosition = 76;
constexpr int32_t kHighestAreaNumber = 255;

// The byte of the record that holds character `position` (from 1) of the optional data, also
// past the data's length.
uint8_t DataByte(const MenuRecord& record, size_t position) {
  const size_t offset = MenuRecord::kOptionalDataOffset + position;
  assert(offset < MenuRecord::kSize);
  return record.Bytes[offset];
}

// The position (from 1) of the first "/M=", else of the first "/m=", else 0; in one pass over
// the data, as every record is looked at.
size_t ParameterPosition(std::string_view data) {
  size_t lower = 0;
  for (size_t at = data.find('/'); at != std::string_view::npos && at + 2 < data.size();
       at = data.find('/', at + 1)) {
    if (data[at + 2] != '=') continue;
    if (data[at + 1] == 'M') return at + 1;
    if (data[at + 1] == 'm' && lower == 0) lower = at + 1;
  }
  return lower;
}

MenuRule Classify(const MenuRecord& record, size_t parameter) {
  if (parameter == 0) {
    const bool typed = std::find(kLeadingNumberTypes.begin(), kLeadingNumberTypes.end(),
                                 record.MenuType()) != kLeadingNumberTypes.end();
    const uint8_t first = DataByte(record, 1);
    return typed && first != '*' && first != '0' ? MenuRule::kLeadingNumber : MenuRule::kNone;
  }
  const uint8_t after = DataByte(record, parameter + 3);
  return after != '*' && after != '-' && after != '+' ? MenuRule::kParameter : MenuRule::kNone;
}

// The text of an area number as a rule reads it, at most three characters: held in place, as
// every record that names an area is read.
class NumberText {
 public:
  NumberText() = default;
  explicit NumberText(std::string_view text) : size_(std::min(text.size(), kNumberTextLength)) {
    std::copy_n(text.begin(), size_, chars_.begin());
  }

  std::string_view View() const { return {chars_.data(), size_}; }
  // Deletes up to `count` characters from `at`, which is within the text.
  void Erase(size_t at, size_t count) {
    count = std::min(count, size_ - at);
    std::copy(chars_.begin() + static_cast<std::ptrdiff_t>(at + count),
              chars_.begin() + static_cast<std::ptrdiff_t>(size_),
              chars_.begin() + static_cast<std::ptrdiff_t>(at));
    size_ -= count;
  }

 private:
  std::array<char, kNumberTextLength> chars_{};
  size_t size_ = 0;
};

// The number at the start of the data: up to the first blank at position 2, 3 or 4 (the first
// three characters at most), or the whole of a data shorter than 4; then as many characters as
// it holds blanks are deleted from its first blank on.
NumberText LeadingNumberText(std::string_view data) {
  NumberText text;
  if (data.size() < 4) text = NumberText(data);
  const auto blank_at = [data](size_t position) {
    return position <= data.size() && data[position - 1] == ' ';
  };
  if (blank_at(2)) {
    text = NumberText(data.substr(0, 2));
  } else if (blank_at(3) || blank_at(4)) {
    text = NumberText(data.substr(0, kNumberTextLength));
  }
  const std::string_view view = text.View();
  const auto blanks = static_cast<size_t>(std::count(view.begin(), view.end(), ' '));
  if (blanks > 0) text.Erase(view.find(' '), blanks);
  return text;
}

// The up to three characters from `start` (from 0); from a blank among them, two are deleted.
NumberText ParameterNumberText(std::string_view data, size_t start) {
  NumberText text(start < data.size() ? data.substr(start, kNumberTextLength) : "");
  if (const size_t blank = text.View().find(' '); blank != std::string_view::npos) {
    text.Erase(blank, 2);
  }
  return text;
}

bool IsDigit(char c, bool hex) {
  return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

}  // namespace

MenuAreas::MenuAreas(const AreaTables& tables) : looks_up_(tables.BoardCount >= 1) {
  const auto count = static_cast<size_t>(std::clamp<int>(tables.BoardCount, 0, kBoardSlots));
  for (size_t i = count; i-- > 0;) {
    const AreaMapEntry& entry = tables.AreaMap[i];
    if (entry.OldBoard < 0 || entry.OldBoard > kHighestAreaNumber) continue;
    if (entry.NewBoard == entry.OldBoard) continue;
    // Walked from the last entry: the first that moves an area keeps its number.
    new_number_[Slot(entry.OldBoard)] = util::FormatDecimal(entry.NewBoard);
  }
  for (const int16_t board : tables.DroppedBoards) {
    if (board == -1) break;
    if (board >= 0 && board <= kHighestAreaNumber) ++dropped_[Slot(board)];
  }
}

MenuVerdict ExamineMenuRecord(const MenuRecord& record, const AreaTables& tables) {
  return ExamineMenuRecord(record, MenuAreas(tables));
}

MenuVerdict ExamineMenuRecord(const MenuRecord& record, const MenuAreas& areas) {
  MenuVerdict verdict;
  const std::string_view data = record.OptionalData();
  const size_t parameter = ParameterPosition(data);
  verdict.Rule = Classify(record, parameter);
  if (verdict.Rule == MenuRule::kNone) return verdict;

  const auto fail = [&verdict](MenuFault fault) {
    verdict.Fault = fault;
    return verdict;
  };
  if (record.Bytes[MenuRecord::kOptionalDataOffset] > MenuRecord::kOptionalDataCapacity) {
    return fail(MenuFault::kLengthTooLarge);
  }

  size_t start = 0;  // where the number begins in the data, from 0
  NumberText number_text;
  if (verdict.Rule == MenuRule::kLeadingNumber) {
    if (!data.empty() && data.front() == ' ') return fail(MenuFault::kBlankBeforeNumber);
    number_text = LeadingNumberText(data);
  } else {
    if (parameter > kLastParameterPosition) return fail(MenuFault::kParameterTooLate);
    start = parameter + 2;
    if (start < data.size() && data[start] == ' ') return fail(MenuFault::kBlankAfterEquals);
    number_text = ParameterNumberText(data, start);
  }
  const std::string_view text = number_text.View();

  const std::optional<int32_t> value = util::ParseNumberText(text);
  if (!value) return fail(MenuFault::kNotANumber);
  const size_t end = start + text.size();
  if (verdict.Rule == MenuRule::kParameter && text.size() == kNumberTextLength &&
      end < data.size() && IsDigit(data[end], text.find('$') != std::string_view::npos)) {
    return fail(MenuFault::kFourthDigit);
  }
  if (*value < 0 || *value > kHighestAreaNumber) return fail(MenuFault::kOutOfRange);
  verdict.Area = static_cast<int>(*value);
  if (!areas.LooksUp()) return verdict;

  verdict.ObsoleteReports = areas.DroppedCount(verdict.Area);
  const std::string_view number = areas.NewNumberText(verdict.Area);
  if (number.empty()) return verdict;

  if (data.size() - text.size() + number.size() > MenuRecord::kOptionalDataCapacity) {
    return fail(MenuFault::kRewriteTooLong);
  }
  std::array<char, MenuRecord::kOptionalDataCapacity> buffer{};
  auto out =
      std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(start), buffer.begin());
  out = std::copy(number.begin(), number.end(), out);
  out = std::copy(data.begin() + static_cast<std::ptrdiff_t>(end), data.end(), out);
  verdict.Renumbered = record;
  verdict.Renumbered.SetOptionalData(
      std::string_view(buffer.data(), static_cast<size_t>(out - buffer.begin())));
  verdict.Rewrite = true;
  return verdict;
}

std::string_view MenuFaultText(MenuFault fault) {
  switch (fault) {
    case MenuFault::kNone:
      break;
    case MenuFault::kLengthTooLarge:
      return "The Length Byte Of Its Data Is Above 80";
    case MenuFault::kParameterTooLate:
      return "Its /M= Stands Beyond Position 76";
    case MenuFault::kBlankBeforeNumber:
      return "Its Data Starts With A Blank";
    case MenuFault::kBlankAfterEquals:
      return "A Blank Follows Its /M=";
    case MenuFault::kFourthDigit:
      return "Its Number Runs On Past Three Characters";
    case MenuFault::kNotANumber:
      return "Its Number Text Is Not A Number";
    case MenuFault::kOutOfRange:
      return "Its Number Is Outside 0 To 255";
    case MenuFault::kRewriteTooLong:
      return "Its Renumbered Data Would Be Longer Than 80 Characters";
  }
  return {};
}

std::string_view ReportedData(const MenuRecord& record, MenuFault fault) {
  return fault == MenuFault::kParameterTooLate ? std::string_view(" ") : record.OptionalData();
}

}  // namespace brdshufl
