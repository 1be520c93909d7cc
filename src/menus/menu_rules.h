// The rules for one menu record, apart from any file: whether the command names a message area
// by number (the number leading its optional data, or a "/M=" parameter in it), what that number
// is, whether the area was dropped, and what the record becomes when the area has moved.
//
// ExamineMenuRecord reads only the 167 bytes of the record and the tables, and changes nothing;
// its verdict says what to report and whether to write the record back. A record whose data
// breaks what a rule takes for granted is never rewritten by that rule: it is reported as an
// unreadable number instead (MenuFault).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/area_map.h"
#include "menus/menu_record.h"

namespace brdshufl {

// Which rule reads the area number of a record.
enum class MenuRule : uint8_t {
  kNone,           // the record names no message area: left alone, never reported
  kLeadingNumber,  // types 23, 24, 25 and 27: the number at the start of the data
  kParameter,      // any type: the number right after the first "/M=" (else "/m=")
};

// Why a record that a rule applies to cannot be renumbered. Any fault but kNone is reported to
// MENU.ERR and leaves the record as it is.
enum class MenuFault : uint8_t {
  kNone,
  kLengthTooLarge,     // the length byte of the data is above 80
  kParameterTooLate,   // "/M=" beyond position 76: the data counts as a single blank
  kBlankBeforeNumber,  // leading-number rule: the data starts with a blank
  kBlankAfterEquals,   // parameter rule: a blank right after the "="
  kFourthDigit,        // parameter rule: the number goes on past the three characters read
  kNotANumber,         // the number text does not convert
  kOutOfRange,         // the value is outside 0 to 255
  kRewriteTooLong,     // the renumbered data would be longer than 80 characters
};

struct MenuVerdict {
  MenuRule Rule = MenuRule::kNone;
  MenuFault Fault = MenuFault::kNone;
  // The area number the rule read, 0 to 255; -1 when it read none (no rule, or a fault).
  int Area = -1;
  // How many DroppedBoards entries equal the area number: one BADMENU.TXT block each.
  int ObsoleteReports = 0;
  // When true, `renumbered` is the record to write back in place of the one examined.
  bool Rewrite = false;
  MenuRecord Renumbered;
};

// The tables of the import as the rules look an area number up, made once for a pass: for each
// number from 0 to 255, the new number of the first AreaMap entry (of those up to BoardCount,
// 200 at most) that moves the area of that old number, and how many DroppedBoards entries
// before the first -1 equal it. With BoardCount 0 nothing is looked up.
class MenuAreas {
 public:
  explicit MenuAreas(const AreaTables& tables);

  bool LooksUp() const { return looks_up_; }
  // The decimal text of the new number of area `area` (0 to 255), empty when it does not move.
  std::string_view NewNumberText(int area) const { return new_number_[Slot(area)]; }
  int DroppedCount(int area) const { return dropped_[Slot(area)]; }

  bool operator==(const MenuAreas&) const = default;

 private:
  static constexpr size_t kAreaNumbers = 256;
  static size_t Slot(int area) { return static_cast<size_t>(area) % kAreaNumbers; }

  bool looks_up_ = false;
  std::array<std::string, kAreaNumbers> new_number_;
  std::array<uint8_t, kAreaNumbers> dropped_{};
};

// Applies the rules to `record` with the tables of the import, as `areas` holds them.
MenuVerdict ExamineMenuRecord(const MenuRecord& record, const MenuAreas& areas);
// The same, with MenuAreas made of `tables` for this one record.
MenuVerdict ExamineMenuRecord(const MenuRecord& record, const AreaTables& tables);

// Why a record cannot be renumbered, in the words of the check of /V ("Its Number Text Is Not A
// Number"); empty for kNone.
std::string_view MenuFaultText(MenuFault fault);

// The optional data as the reports show it: the data as read (its first 80 characters), or a
// single blank when the verdict is kParameterTooLate.
std::string_view ReportedData(const MenuRecord& record, MenuFault fault);
inline std::string_view ReportedData(const MenuRecord& record, const MenuVerdict& verdict) {
  return ReportedData(record, verdict.Fault);
}

}  // namespace brdshufl
