/*
 * Writes the two report files of the menu step and the console notices that go with them. Blocks
 * are built as lists of lines, apart from the writing, and MenuReports puts them into the files.
 * Its two counters hold the state: a count of 0 means that the file must be created with its
 * header, any other that the block is appended.
 */
#include "menus/menu_reports.h"

#include <utility>

#include "host/text_file.h"
#include "util/number_text.h"

namespace brdshufl {
namespace {

// The header's wording, "likley" included, is the program's own: sysops have long known it.
constexpr std::string_view kObsoleteHeader[] = {
    "The following menu entries are now obsolete and should be",
    "removed from your Menu Files. These Message entries most",
    "likley reference a Deleted OR Empty Message Area",
    "",
    "These may still be operative but will reference a new",
    "message area and not the one listed on the menu",
    "Current use of these Menu Commands will have undesirable results",
    "",
    "",
};

std::string Decimal(uint64_t value) { return util::FormatDecimal(static_cast<long>(value)); }

}  // namespace

std::string SupportContact(const host::EnvLookup& env) {
  std::string contact = env(kSupportContactVariable);
  // Keeps the contact to one line of the header: "A\r\nB" gives "A". Without a line end the search
  // gives npos and the whole value stays; a value that starts with a line end becomes empty and so
  // yields the default.
  contact = contact.substr(0, contact.find_first_of("\r\n"));
  return contact.empty() ? std::string(kDefaultSupportContact) : contact;
}

// The record number is the index from 0, so the third record of a menu is shown as 2.
std::vector<std::string> ObsoleteBlock(const MenuReportEntry& entry) {
  return {"Menu File Name: " + std::string(entry.FileName),
          "Obsolete Menu Record #: " + Decimal(entry.Index),
          "Menu Type: " + Decimal(entry.MenuType),
          "Current Data :" + std::string(entry.Data),
          "",
          ""};
}

// The first and last lines hold one blank and are not empty, unlike the closing lines of an
// obsolete block.
std::vector<std::string> ErrorBlock(const MenuReportEntry& entry) {
  return {" ",
          "Error On Menu:" + std::string(entry.FileName),
          "Error On Menu Entry #" + Decimal(entry.Index),
          "Error On Type:" + Decimal(entry.MenuType),
          "Current Data :" + std::string(entry.Data) + " ",
          " "};
}

// Only the paths are worked out here; no file is touched until there is something to report.
MenuReports::MenuReports(Console& console, const std::string& start_dir,
                         std::string support_contact)
    : console_(console),
      obsolete_path_(host::FileInDirectory(start_dir, kObsoleteReportName)),
      error_path_(host::FileInDirectory(start_dir, kErrorReportName)),
      support_contact_(std::move(support_contact)) {}

void MenuReports::ReportObsoleteMenuRecord(const MenuReportEntry& entry) {
  // Must be chosen before the count goes up: Create would wipe the blocks already written in this
  // run.
  host::TextWriter report = obsolete_count_ == 0 ? host::TextWriter::Create(obsolete_path_)
                                                 : host::TextWriter::OpenAppend(obsolete_path_);
  if (obsolete_count_ == 0) {
    console_.Beep();
    console_.SetColour(kNoticeColour);
    console_.WriteStep(" Found Obsolete Menu Record. Please See BADMENU.TXT");
    console_.SetColour(kNormalColour);
    for (const std::string_view line : kObsoleteHeader) report.WriteLine(line);
  }
  for (const std::string& line : ObsoleteBlock(entry)) report.WriteLine(line);
  ++obsolete_count_;
  report.Close();
}

void MenuReports::ReportMenuError(MenuRule rule, const MenuReportEntry& entry) {
  if (error_count_ == 0) {
    host::TextWriter header = host::TextWriter::Create(error_path_);
    header.WriteLine();
    header.WriteLine("The Following Menu Records Could Not Be Processed.");
    header.WriteLine("Please Attempt To Correct These Errors And Rerun The Program");
    // The rule of the first failing record alone decides this extra empty line, as the header is
    // written once.
    if (rule == MenuRule::kLeadingNumber) header.WriteLine();
    header.WriteLine("If Errors Persist Please Send Offending Menu To: ");
    header.WriteLine(support_contact_);
    // The header has to be closed, and so written out, before the block below opens the same file
    // to append.
    header.Close();
  }
  ++error_count_;

  console_.SetColour(kNoticeColour);
  console_.Beep();
  // The marker is a single character with no terminating null, hence the view with an explicit
  // length of 1.
  console_.Write(std::string_view(&kErrorMarker, 1));
  console_.Write(" Error Processing Menu Record!");
  console_.WriteLine("See File MENU.ERR For More Information");

  host::TextWriter report = host::TextWriter::OpenAppend(error_path_);
  for (const std::string& line : ErrorBlock(entry)) report.WriteLine(line);
  report.Close();
}

}  // namespace brdshufl
