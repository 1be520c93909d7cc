/*
 * Reads each menu file record by record, has the rules of the menu step judge each record, and
 * turns the verdicts into findings without changing a menu. CheckMenuStep is the outer call and
 * adds a note with the count; CheckMenus lists the directory, sets aside names that clash and
 * passes the others on to be read. The findings object is shared by all these steps and only added
 * to.
 */
#include "menus/menu_check.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/area_map.h"
#include "host/directory.h"
#include "host/directory_listing.h"
#include "host/record_file.h"
#include "menus/menu_record.h"
#include "menus/menu_rules.h"
#include "menus/menu_step.h"

namespace brdshufl {
namespace {

// What an import would make of the record: its report, if any.
void CheckMenuRecord(std::string_view name, uint64_t index, const MenuRecord& record,
                     const BoardsInUse& boards, Findings& findings) {
  // No tables: the rules read the number and nothing is looked up or renumbered.
  const MenuVerdict verdict = ExamineMenuRecord(record, AreaTables{});
  // Records that name no area end here, the bulk of an ordinary command's types among them.
  if (verdict.Rule == MenuRule::kNone) return;
  const std::string type = "Type " + std::to_string(record.MenuType());
  if (verdict.Fault != MenuFault::kNone) {
    findings.Add(std::string(name), RecordWhere(index),
                 type + ", Data " + Quoted(ReportedData(record, verdict)) + ": " +
                     std::string(MenuFaultText(verdict.Fault)) +
                     ": The Import Would Report It In MENU.ERR");
    return;
  }
  // A number was read. Area 0 and boards in use need no finding; of the rest, an empty slot such
  // as 3 is one the import reports, while 230 lies past the board slots and gets the finding
  // without that ending.
  if (verdict.Area == 0 || boards.Holds(verdict.Area)) return;
  const bool reported = verdict.Area <= kBoardSlots;
  findings.Add(std::string(name), RecordWhere(index),
               type + " Names Board " + std::to_string(verdict.Area) + ", Which " +
                   boards.UnusedReason(verdict.Area) +
                   (reported ? ": The Import Would Report It In BADMENU.TXT" : ""));
}

void CheckMenuFile(const host::HostPath& path, std::string_view name, const BoardsInUse& boards,
                   Findings& findings) {
  host::RecordFile file =
      host::RecordFile::Open(path, MenuRecord::kSize, host::RecordAccess::kReadOnly);
  const uint64_t count = file.Count();
  MenuRecord record;
  for (uint64_t index = 0; index < count; ++index) {
    file.Read(index, record.Bytes);
    CheckMenuRecord(name, index, record, boards, findings);
  }
  file.Close();
}

// The entries of `names` (in byte-wise order) that another entry matches ignoring case.
std::vector<bool> Clashing(const std::vector<std::string>& names) {
  std::vector<bool> clashing(names.size(), false);
  for (size_t i = 0; i < names.size(); ++i) {
    // Starting past `i` compares each pair once and never a name with itself; both sides are
    // marked, so neither file of a pair is read.
    for (size_t j = i + 1; j < names.size(); ++j) {
      if (host::EqualIgnoringCase(names[i], names[j])) clashing[i] = clashing[j] = true;
    }
  }
  return clashing;
}

}  // namespace

size_t CheckMenus(const host::HostPath& dir, const BoardsInUse& boards, Findings& findings) {
  const std::vector<std::string> names = host::ListEntriesWithExtension(dir, kMenuExtension);
  const std::vector<bool> clashing = Clashing(names);
  size_t read = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const host::HostPath path = MenuFilePath(dir, names[i]);
    if (clashing[i]) {
      // Both names of a pair come through here, each looked up by its own path.
      if (const auto clash = host::NameClashOf(path)) findings.AddNameClash(*clash);
      continue;
    }
    CheckMenuFile(path, names[i], boards, findings);
    ++read;
  }
  return read;
}

void CheckMenuStep(StepCheck& check) {
  // Searching a directory that cannot be entered would throw, so the step leaves a note instead
  // and ends normally.
  if (!check.MenusFound) {
    check.Notes.emplace_back("The Menus Are Not Checked, As Their Directory Cannot Be Entered");
    return;
  }
  const size_t read = CheckMenus(check.Inst.MenuDir, check.Boards, check.Findings);
  check.Notes.push_back(std::to_string(read) +
                        (read == 1 ? " Menu File Read" : " Menu Files Read"));
}

}  // namespace brdshufl
