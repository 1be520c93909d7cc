/*
 * Keeps the numbered lines of AREAS.BBS on their areas when boards are renumbered, with the area
 * name as the link between old and new numbers. LoadAreasList sorts the lines into four groups and
 * binds each number to a name while the old configuration can still be read. Its AreasList is then
 * all that RewriteAreasList needs from the old state: it turns names into new numbers, sorts and
 * writes the groups back. PlanAreasList numbers a copy of the entries through the same function,
 * so a preview counts what a rewrite would do.
 */
#include "echolist/areas_list.h"

#include <algorithm>
#include <utility>

#include "core/area_config.h"
#include "core/exit_codes.h"
#include "host/dos_errors.h"
#include "host/run_end.h"
#include "host/text_file.h"
#include "util/number_text.h"

namespace brdshufl {
namespace {

// Rows 9 to 20, both included, are emptied once the operator agrees to go on. The message that
// follows goes on row 10, inside that range, so it lands on an empty line.
constexpr int kFirstClearedRow = 9;
constexpr int kLastClearedRow = 20;
constexpr int kContinueRow = 10;

// Leaves by throwing Halt, so nothing after a call runs. BindNumberedLine relies on this: it uses
// the parsed line right after the call without a second test.
[[noreturn]] void ReportAreasError(Console& console, const std::string& line) {
  console.Beep();
  console.WriteLine("Error Encountered In AREAS.BBS");
  console.Write("Offending Line Is: ");
  console.SetColour(kTitleColour);
  console.WriteLine(line);
  console.SetColour(kNormalColour);
  console.WriteLine("Please Correct Error And Rerun BRDSHUFL /I");
  throw Halt{kExitNormal};
}

// Reads keys until one answers the question: true for Y, false for N or the end of the input.
// The cursor shows while the question waits.
bool ReadYesOrNo(Console& console) {
  console.RestoreCursor();
  for (;;) {
    const std::optional<uint8_t> key = console.ReadKey();
    // No key means the input has ended, and it has to end the loop too, or the bell would ring
    // without end. An empty optional equals neither letter, so the result below is then false, the
    // same as for N.
    if (key == 'Y' || key == 'y' || !key || key == 'N' || key == 'n') {
      console.HideCursor();
      return key == 'Y' || key == 'y';
    }
    console.WriteBell();
  }
}

// The missing-file dialogue. Returns when the operator chooses to go on without AREAS.BBS.
// The notice that opens the dialogue, up to its question.
void ShowMissingAreasList(Console& console) {
  console.Beep();
  console.WriteLine();
  console.WriteLine("                           No AREAS.BBS File Found");
  console.WriteLine("                     This run will NOT Reindex AREAS.BBS");
  console.WriteLine();
  console.SetColour(kWarningColour);
  console.Write("       * WARNING *");
  console.SetColour(kTitleColour);
  console.Write(" This Could Endanger ECHO Mail Integrity ");
  console.SetColour(kWarningColour);
  console.WriteLine("* WARNING *");
  console.SetColour(kTitleColour);
  console.WriteLine();
}

// Returning at all means yes; the refusal leaves by Halt, so the caller has no result to look at.
void AskToContinueWithoutAreasList(Console& console) {
  ShowMissingAreasList(console);
  console.SetColour(kQuestionColour);
  console.Write("Would You Like To continue (Y/N)");
  if (!ReadYesOrNo(console)) {
    console.SetColour(kQuestionColour);
    console.WriteLine();
    console.SetColour(kTitleColour);
    console.WriteLine("Program Halted At Operator Request!");
    throw Halt{kExitNormal};
  }
  for (int row = kFirstClearedRow; row <= kLastClearedRow; ++row) {
    console.MoveTo(1, row);
    console.ClearToEndOfLine();
  }
  // The loop above ends at row 20, so the cursor has to go back up before the message.
  console.MoveTo(1, kContinueRow);
  // "Areas.bbs" in this letter case, and "Operators", are the program's own wording.
  console.WriteLine("Continuing Without Areas.bbs Support At Operators Request!");
  console.SetColour(kTitleColour);
}

// Fills everything except NewNumber, which stays 0 until NumberAreasEntries runs with the rebuilt
// configuration.
AreasEntry BindNumberedLine(Console& console, const std::string& line,
                            host::RecordFile& old_config) {
  const std::optional<NumberedAreasLine> parsed = ParseNumberedLine(line);
  if (!parsed) ReportAreasError(console, line);
  // A number that designates no record fails as the read of that record would.
  if (parsed->Number < 1) throw RunError(host::kReadPastEnd, "read " + old_config.path().Text);
  // Boards count from 1 and records from 0, so "7 NET" reads record 6. The test for numbers below
  // 1 must come first: 0 converted to unsigned and less 1 would wrap to a huge index.
  const AreaConfigRecord record =
      ReadAreaRecord(old_config, static_cast<uint64_t>(parsed->Number) - 1);
  AreasEntry entry;
  entry.OldNumber = parsed->OldNumber;
  entry.AreaName = record.Name();
  entry.Remainder = parsed->Remainder;
  return entry;
}

}  // namespace

// The answer depends on the lines given before, so use a new object for each file and pass every
// line once, in file order.
AreasLineRole AreasLineRoles::Next(std::string_view line) {
  const AreasLineClass line_class = ClassifyAreasLine(line);
  // Returns before the flag below is touched, so that comments at the top of the file don't use up
  // the chance of an origin line.
  if (line_class == AreasLineClass::kBlankLed || line_class == AreasLineClass::kComment) {
    return AreasLineRole::kComment;
  }
  // The exchange stands first in the condition so that the first line to get here clears the flag
  // whatever the other tests say; kOrigin can thus come back once at the most. A first line "Point
  // BBS ! Sysop" is pass-through by its "P", yet becomes the origin line through its "!". "1 TAG!"
  // reads as a numbered line and stays one.
  if (std::exchange(origin_possible_, false) && line.find('!') != std::string_view::npos &&
      (line_class == AreasLineClass::kPassThrough || !ParseNumberedLine(line))) {
    return AreasLineRole::kOrigin;
  }
  return line_class == AreasLineClass::kPassThrough ? AreasLineRole::kPassThrough
                                                    : AreasLineRole::kNumbered;
}

// The test for an empty line must come first, as front() of an empty view is undefined. kNumbered
// is what remains after the other tests and doesn't promise a number: only ParseNumberedLine tells
// whether there is one.
AreasLineClass ClassifyAreasLine(std::string_view line) {
  if (line.empty() || line.front() == ' ') return AreasLineClass::kBlankLed;
  if (line.front() == 'P' || line.front() == 'p') return AreasLineClass::kPassThrough;
  if (line.front() == ';') return AreasLineClass::kComment;
  return AreasLineClass::kNumbered;
}

// The index of the first blank is also the length of the number text, so one to three characters
// pass: "1234 TAG" (index 4) and "12" (no blank) give nullopt. The value isn't checked for range;
// "-1 X" yields -1, and callers must test it.
std::optional<NumberedAreasLine> ParseNumberedLine(std::string_view line) {
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank < 1 || blank > 3) return std::nullopt;
  const std::optional<int32_t> number = util::ParseNumberText(line.substr(0, blank));
  if (!number) return std::nullopt;
  NumberedAreasLine parsed;
  parsed.OldNumber = line.substr(0, blank);
  parsed.Number = *number;
  // Skips the whole run of blanks: "002    LOCAL" gives OldNumber "002", Number 2 and Remainder
  // "LOCAL". When only blanks follow, Remainder stays empty.
  const size_t rest = line.find_first_not_of(' ', blank);
  if (rest != std::string_view::npos) parsed.Remainder = line.substr(rest);
  return parsed;
}

std::optional<AreasList> LoadAreasList(Console& console, const Installation& inst,
                                       host::RecordFile& old_config, MissingAreasList missing) {
  int error = 0;
  // Any failure to open counts as having no AREAS.BBS here; the error code isn't used to tell the
  // causes apart.
  auto file = host::TextReader::TryOpen(inst.AreasFile, error);
  if (!file) {
    if (missing == MissingAreasList::kAsk) {
      AskToContinueWithoutAreasList(console);
    } else {
      ShowMissingAreasList(console);
      console.SetColour(kNormalColour);
      console.WriteLine("BRDSHUFL /I Will Ask Whether To Go On Without It;");
      console.WriteLine("What Follows Is As If The Answer Were Y");
    }
    return std::nullopt;
  }
  AreasList list;
  AreasLineRoles roles;
  std::string line;
  while (file->ReadLine(line)) {
    switch (roles.Next(line)) {
      case AreasLineRole::kComment:
        list.CommentLines.push_back(line);
        break;
      case AreasLineRole::kOrigin:
        list.OriginLine = line;
        break;
      case AreasLineRole::kPassThrough:
        list.PassLines.push_back(line);
        break;
      case AreasLineRole::kNumbered:
        // Can throw or halt on a bad line. The list is local until the return, so a caller gets
        // the whole file or nothing.
        list.AreasEntries.push_back(BindNumberedLine(console, line, old_config));
        break;
    }
  }
  file->Close();
  return list;
}

void SortAreasEntries(std::vector<AreasEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const AreasEntry& a, const AreasEntry& b) {
    return a.NewNumber < b.NewNumber;
  });
}

// Find counts records from 0, hence the + 1. Entries bound to the same name get the same number,
// and those with 0 sort to the top.
void NumberAreasEntries(std::vector<AreasEntry>& entries, const AreaNameTable& config) {
  for (AreasEntry& entry : entries) entry.NewNumber = config.Find(entry.AreaName) + 1;
}

AreasListPlan PlanAreasList(const AreasList& list, const AreaNameTable& config) {
  std::vector<AreasEntry> entries = list.AreasEntries;
  NumberAreasEntries(entries, config);
  AreasListPlan plan;
  for (const AreasEntry& entry : entries) {
    const std::optional<int32_t> old_number = util::ParseNumberText(entry.OldNumber);
    // Compares values, not text: "007" whose area stays on board 7 counts as kept, although the
    // rewrite will put "7" there.
    ++(old_number == entry.NewNumber ? plan.Kept : plan.Renumbered);
  }
  return plan;
}

// Changes `list` in place. Numbers must be given before the sort, which orders by them.
void RewriteAreasList(Console& console, const Installation& inst, AreasList& list,
                      const AreaNameTable& config) {
  console.WriteLine("Mapping Memory");
  console.WriteStep(" Sorting        : AREAS.BBS (Memory)");
  NumberAreasEntries(list.AreasEntries, config);
  console.WriteStep(" ReCreating     : AREAS.BBS");
  console.SetColour(kTitleColour);
  SortAreasEntries(list.AreasEntries);

  // Lines go out group by group, so a comment that stood between numbered lines moves to the top
  // of the file.
  auto out = host::TextWriter::CreateReplacement(inst.AreasFile);
  for (const std::string& line : list.CommentLines) out.WriteLine(line);
  if (list.OriginLine) out.WriteLine(*list.OriginLine);
  for (const AreasEntry& entry : list.AreasEntries) {
    // Leading zeros and extra blanks are not kept: "002    LOCAL" moved to board 5 becomes "5
    // LOCAL".
    out.WriteLine(std::to_string(entry.NewNumber) + " " + entry.Remainder);
  }
  for (const std::string& line : list.PassLines) out.WriteLine(line);
  // Must stay the last step: an exception before it leaves the old AREAS.BBS in place.
  out.Commit();
}

void AddAreasListPreflight(Preflight& preflight, const Installation& inst) {
  preflight.RequireReplaceable(inst.AreasFile);
}

}  // namespace brdshufl

namespace brdshufl {

StepPlan PlanAreasStep(const Installation& inst, const AreasList& list,
                       const std::vector<AreaConfigRecord>& new_config) {
  const AreaNameTable config = AreaNameTable::Of(new_config, inst.MsgCfgFile.Text);
  const AreasListPlan plan = PlanAreasList(list, config);
  const uint64_t size = SizeOrZero(inst.AreasFile);
  // The shortest numbered line, "1 " with a two-byte line end, grows from 4 bytes to 6 as "100 ",
  // which is the half added here. A file of 1000 bytes gives 1000 + 500 + 4096 = 5596.
  return {{{inst.AreasFile, ChangeKind::kInstallation, size + size / 2 + 4096}},
          {PlanLine("AREAS.BBS", std::to_string(plan.Renumbered) + " Lines Renumbered, " +
                                     std::to_string(plan.Kept) + " Kept, Then Sorted")}};
}

}  // namespace brdshufl
