// The rules for one menu record, with the tables of an import. The input is the 167-byte
// record, then a byte of flags, then the tables: with flag bit 0 clear they are those of a real
// import (the boards 1 to 200 shuffled by the swaps that pairs of bytes give, the first
// BoardCount of them kept as areas, the others dropped); with it set, raw 16-bit values. The
// checks: a rule applies as the record's type and data say; nothing outside the record or the
// tables is read (both lie on the heap, at their exact sizes); a rewrite changes the area
// number alone, into the new number of the area it named, and no byte outside the data it
// keeps; a record with a fault is never rewritten.
#include "menus/menu_rules.h"

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <string>

#include "core/area_map.h"
#include "menus/menu_record.h"
#include "support/check.h"
#include "support/records.h"
#include "targets/targets.h"
#include "util/number_text.h"

namespace brdshufl::fuzz {
namespace {

constexpr size_t kTablesOffset = MenuRecord::kSize + 1;

// The bytes of `input` from `offset` on, zeros past its end.
class Bytes {
 public:
  Bytes(Input input, size_t offset) : input_(input), pos_(offset) {}
  bool empty() const { return pos_ >= input_.size(); }
  uint8_t Next() { return pos_ < input_.size() ? input_[pos_++] : uint8_t{0}; }
  int16_t NextI16() {
    const uint8_t low = Next();
    return static_cast<int16_t>(static_cast<uint16_t>(low | (Next() << 8)));
  }

 private:
  Input input_;
  size_t pos_;
};

struct Import {
  std::unique_ptr<AreaTables> tables = std::make_unique<AreaTables>();
  std::array<int16_t, kBoardSlots + 1> new_board{};  // by old board; 0 for a dropped one
  bool real = false;                                 // the tables of a real import
};

void FillRealTables(Bytes bytes, Import& import) {
  std::array<int16_t, kBoardSlots> boards{};
  std::iota(boards.begin(), boards.end(), int16_t{1});
  const int16_t count = static_cast<int16_t>(bytes.Next() % (kBoardSlots + 1));
  while (!bytes.empty()) {
    const size_t a = bytes.Next() % boards.size();
    std::swap(boards[a], boards[bytes.Next() % boards.size()]);
  }
  AreaTables& tables = *import.tables;
  tables.BoardCount = count;
  const auto areas = static_cast<size_t>(count);
  for (size_t k = 0; k < areas; ++k) {
    tables.AreaMap[k] = {boards[k], static_cast<int16_t>(k + 1)};
    import.new_board[static_cast<size_t>(boards[k])] = static_cast<int16_t>(k + 1);
  }
  tables.DroppedBoards.fill(-1);
  std::copy(boards.begin() + static_cast<std::ptrdiff_t>(areas), boards.end(),
            tables.DroppedBoards.begin());
  std::sort(tables.DroppedBoards.begin(),
            tables.DroppedBoards.begin() + static_cast<std::ptrdiff_t>(kBoardSlots - areas));
  import.real = true;
}

void FillRawTables(Bytes bytes, AreaTables& tables) {
  tables.BoardCount = bytes.NextI16();
  for (AreaMapEntry& entry : tables.AreaMap) {
    entry.OldBoard = bytes.NextI16();
    entry.NewBoard = bytes.NextI16();
  }
  for (int16_t& board : tables.DroppedBoards) board = bytes.NextI16();
}

bool IsLeadingNumberType(uint8_t type) {
  return type == 23 || type == 24 || type == 25 || type == 27;
}

// The first "/M=" of the data, else the first "/m=", from 1; 0 for none.
size_t ParameterAt(std::string_view data) {
  size_t at = data.find("/M=");
  if (at == std::string_view::npos) at = data.find("/m=");
  return at == std::string_view::npos ? 0 : at + 1;
}

MenuRule ExpectedRule(const MenuRecord& record, size_t parameter) {
  const auto byte_of = [&record](size_t position) {
    return record.Bytes[MenuRecord::kOptionalDataOffset + position];
  };
  if (parameter == 0) {
    const uint8_t first = byte_of(1);
    return IsLeadingNumberType(record.MenuType()) && first != '*' && first != '0'
               ? MenuRule::kLeadingNumber
               : MenuRule::kNone;
  }
  const uint8_t after = byte_of(parameter + 3);
  return after != '*' && after != '-' && after != '+' ? MenuRule::kParameter : MenuRule::kNone;
}

// The renumbered data is the data with one to three characters from `start`, a number whose
// area moved, replaced by the area's new number.
void CheckRenumberedData(const Import& import, std::string_view data, size_t start,
                         std::string_view renumbered) {
  FUZZ_CHECK(renumbered.substr(0, start) == data.substr(0, start));
  for (size_t length = 1; length <= 3 && start + length <= data.size(); ++length) {
    const std::optional<int32_t> old_board = util::ParseNumberText(data.substr(start, length));
    if (!old_board || *old_board < 1 || *old_board > kBoardSlots) continue;
    const int16_t new_board = import.new_board[static_cast<size_t>(*old_board)];
    if (new_board == 0 || new_board == *old_board) continue;
    const std::string expected = std::string(data.substr(0, start)) + std::to_string(new_board) +
                                 std::string(data.substr(start + length));
    if (renumbered == expected) return;
  }
  FUZZ_FAIL("the rewrite is not the data with a moved area's number replaced");
}

void CheckVerdict(const MenuRecord& record, const Import& import, const MenuVerdict& verdict) {
  const std::string_view data = record.OptionalData();
  const size_t parameter = ParameterAt(data);
  FUZZ_CHECK(verdict.Rule == ExpectedRule(record, parameter));
  FUZZ_CHECK(ReportedData(record, verdict) ==
             (verdict.Fault == MenuFault::kParameterTooLate ? " " : data));
  if (verdict.Rule == MenuRule::kNone) {
    FUZZ_CHECK(verdict.Fault == MenuFault::kNone && !verdict.Rewrite &&
               verdict.ObsoleteReports == 0);
    return;
  }
  const bool length_too_large =
      record.Bytes[MenuRecord::kOptionalDataOffset] > MenuRecord::kOptionalDataCapacity;
  FUZZ_CHECK((verdict.Fault == MenuFault::kLengthTooLarge) == length_too_large);
  if (!length_too_large && verdict.Rule == MenuRule::kParameter && parameter > 76) {
    FUZZ_CHECK(verdict.Fault == MenuFault::kParameterTooLate);
  }
  FUZZ_CHECK(verdict.ObsoleteReports >= 0 && verdict.ObsoleteReports <= kBoardSlots);
  if (verdict.Fault != MenuFault::kNone || import.tables->BoardCount < 1) {
    FUZZ_CHECK(!verdict.Rewrite);
  }
  if (import.tables->BoardCount < 1) FUZZ_CHECK(verdict.ObsoleteReports == 0);
  if (!verdict.Rewrite) return;

  // Only the data changes; the bytes of the field past its new length keep theirs.
  const MenuRecord& renumbered = verdict.Renumbered;
  const size_t data_begin = MenuRecord::kOptionalDataOffset + 1;
  const size_t new_end = data_begin + renumbered.OptionalData().size();
  for (size_t i = 0; i < MenuRecord::kSize; ++i) {
    if (i < MenuRecord::kOptionalDataOffset || i >= new_end) {
      FUZZ_CHECK(renumbered.Bytes[i] == record.Bytes[i]);
    }
  }
  FUZZ_CHECK(renumbered.Bytes[MenuRecord::kOptionalDataOffset] <=
             MenuRecord::kOptionalDataCapacity);
  if (!import.real) return;
  // A board of a real import is either an area or dropped, never both.
  FUZZ_CHECK(verdict.ObsoleteReports == 0);
  const size_t start = verdict.Rule == MenuRule::kParameter ? parameter + 2 : 0;
  CheckRenumberedData(import, data, start, renumbered.OptionalData());
}

}  // namespace

void FuzzMenuRules(Input input) {
  const auto record = std::make_unique<MenuRecord>(RecordFrom<MenuRecord>(input));
  Import import;
  const uint8_t flags = input.size() > MenuRecord::kSize ? input[MenuRecord::kSize] : 0;
  if ((flags & 1) == 0) {
    FillRealTables(Bytes(input, kTablesOffset), import);
  } else {
    FillRawTables(Bytes(input, kTablesOffset), *import.tables);
  }
  const MenuVerdict verdict = ExamineMenuRecord(*record, *import.tables);
  CheckVerdict(*record, import, verdict);
  if (import.real) FUZZ_CHECK(verdict.ObsoleteReports <= 1);
}

}  // namespace brdshufl::fuzz
