// The two reports of the menu step, in the start directory: BADMENU.TXT lists the records that
// name an area the export dropped, MENU.ERR the records whose area number cannot be read. Each
// is created afresh by its first block of a run, grows by one block per record after that, and
// is opened and closed around every header and block; a run with nothing to report leaves an
// earlier report as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "host/path.h"
#include "menus/menu_rules.h"

namespace brdshufl {

inline constexpr std::string_view kObsoleteReportName = "BADMENU.TXT";
inline constexpr std::string_view kErrorReportName = "MENU.ERR";

// The variable that names where an operator may send a menu that keeps failing (the last line
// of MENU.ERR's header), and the text used when it is unset or empty.
inline constexpr std::string_view kSupportContactVariable = "BRDSHUFL_SUPPORT_CONTACT";
inline constexpr std::string_view kDefaultSupportContact =
    "The maintainer of your BRDSHUFL installation";

// The support contact line: the first line of the variable's value, else the default.
std::string SupportContact(const host::EnvLookup& env);

// The record a block describes: its menu file (the name as the directory holds it), its index
// in that file from 0, its type and its data as the reports show it.
struct MenuReportEntry {
  std::string_view FileName;
  uint64_t Index = 0;
  uint8_t MenuType = 0;
  std::string_view Data;
};

// The lines of one BADMENU.TXT block, and of one MENU.ERR block, for `entry`.
std::vector<std::string> ObsoleteBlock(const MenuReportEntry& entry);
std::vector<std::string> ErrorBlock(const MenuReportEntry& entry);

class MenuReports {
 public:
  // Reports go to `start_dir` (absolute); both counts start at 0.
  MenuReports(Console& console, const std::string& start_dir, std::string support_contact);

  // One BADMENU.TXT block; the first of the run also creates the file with its header and
  // shows the console notice. Throws RunError.
  void ReportObsoleteMenuRecord(const MenuReportEntry& entry);
  // One MENU.ERR block with its console notice; the first of the run also creates the file with
  // its header, in which `rule` decides one line. Throws RunError.
  void ReportMenuError(MenuRule rule, const MenuReportEntry& entry);

  int ObsoleteCount() const { return obsolete_count_; }
  int MenuErrorCount() const { return error_count_; }

 private:
  Console& console_;
  host::HostPath obsolete_path_;
  host::HostPath error_path_;
  std::string support_contact_;
  int obsolete_count_ = 0;
  int error_count_ = 0;
};

}  // namespace brdshufl
