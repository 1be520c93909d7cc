/*
 * Reports the numbered lines of AREAS.BBS that an import would stop at, or whose board is unused
 * or repeated. CheckAreasList picks them out with the same AreasLineRoles and ParseNumberedLine as
 * the import, so both agree on what a line is, but it goes on after a bad line where the import
 * ends. CheckAreasStep turns a missing file into a note instead of a finding.
 */
#include "echolist/areas_list_check.h"

#include <map>
#include <string>
#include <string_view>

#include "echolist/areas_list.h"
#include "host/dos_errors.h"
#include "host/run_end.h"
#include "host/text_file.h"

namespace brdshufl {
namespace {

constexpr std::string_view kFile = "AREAS.BBS";
// A longer line is shown cut, so that a finding stays one line on the screen.
constexpr size_t kShownLineLength = 40;

// A line of 40 characters is shown whole; one of 61 shows its first 40 and "...".
std::string Shown(std::string_view line) {
  if (line.size() <= kShownLineLength) return Quoted(line);
  return Quoted(std::string(line.substr(0, kShownLineLength)) + "...");
}

// Serves one pass over one file, since first_line_ remembers the boards met so far. It holds
// references, so the boards and findings must outlive it.
class AreasListCheck {
 public:
  AreasListCheck(const BoardsInUse& boards, Findings& findings)
      : boards_(boards), findings_(findings) {}

  void Numbered(const std::string& line, int line_number) {
    const std::string where = "Line " + std::to_string(line_number);
    const std::optional<NumberedAreasLine> parsed = ParseNumberedLine(line);
    if (!parsed) {
      Add(where, Shown(line) + " Has No Board Number The Import Can Read: It Would Stop There");
      return;
    }
    const int32_t board = parsed->Number;
    // Testing for below 1 first keeps a negative number from being converted to a large unsigned
    // one.
    if (board < 1 || static_cast<uint64_t>(board) > boards_.records()) {
      Add(where, "Board " + std::to_string(board) +
                     " Designates No Record Of MSGCFG.DAT: The Import Would Stop There");
      return;
    }
    // No return here: a line for an unused board can also be a repeat, and then gets both
    // findings.
    if (!boards_.Holds(board)) {
      Add(where, "Board " + std::to_string(board) + " " + boards_.UnusedReason(board));
    }
    const auto [earlier, inserted] = first_line_.emplace(board, line_number);
    if (!inserted) {
      Add(where,
          "Board " + std::to_string(board) + " Is Also On Line " + std::to_string(earlier->second));
    }
  }

 private:
  void Add(const std::string& where, std::string problem) {
    findings_.Add(std::string(kFile), where, std::move(problem));
  }

  const BoardsInUse& boards_;
  Findings& findings_;
  std::map<int32_t, int> first_line_;  // by board: the first line that names it
};

}  // namespace

bool CheckAreasList(const Installation& inst, const BoardsInUse& boards, Findings& findings) {
  int error = 0;
  auto file = host::TextReader::TryOpen(inst.AreasFile, error);
  if (!file) {
    // Only a file that isn't there is acceptable; other errors end the check.
    if (error == host::kFileNotFound) return false;
    throw RunError(error, host::FileLocation("open", inst.AreasFile));
  }
  AreasListCheck check(boards, findings);
  AreasLineRoles roles;
  std::string line;
  // Counts every line, comments included, so that the number matches the line in the file.
  for (int line_number = 1; file->ReadLine(line); ++line_number) {
    if (roles.Next(line) == AreasLineRole::kNumbered) check.Numbered(line, line_number);
  }
  file->Close();
  return true;
}

void CheckAreasStep(StepCheck& check) {
  if (!CheckAreasList(check.Inst, check.Boards, check.Findings)) {
    check.Notes.emplace_back(
        "AREAS.BBS Does Not Exist: Not Checked (An Import Asks Whether To Go On Without It)");
  }
}

}  // namespace brdshufl
