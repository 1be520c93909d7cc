#include "driver/command_line.h"

#include <string_view>

#include "core/exit_codes.h"
#include "core/version.h"
#include "driver/manual_path.h"
#include "host/environment.h"
#include "host/run_end.h"

namespace brdshufl {
namespace {

// The usage text as the DOS program shows it: the heading, each switch's lines, then the end.
constexpr std::string_view kUsageHeading = "Proper Command Line Switches For BRDSHUFL Are:";
constexpr std::string_view kUsageIndent = "           ";
constexpr std::string_view kUsageEnd[] = {
    "",
    "Please Read File BRDSHUFL.DOC For Complete Information",
    "",
    "Program Aborting!",
};

// The usage lines of `row`, indented below the heading.
void ShowSwitchUsage(Console& console, const Switch& row) {
  std::string_view rest = row.Usage;
  while (true) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    console.WriteLine(line.empty() ? std::string() : std::string(kUsageIndent) + std::string(line));
    if (end == std::string_view::npos) return;
    rest.remove_prefix(end + 1);
  }
}

// The first word of the command line the arguments make up, or empty when there is none.
std::string FirstWord(std::span<const std::string> args) {
  // An argument can be blank or hold several words: "  " and "\t/o" give "/o", and "/L x" gives
  // "/L".
  for (const std::string& arg : args) {
    const size_t start = arg.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    // When no blank follows, find_first_of returns npos; the length is then far too large and
    // substr cuts it to the end of the argument.
    return arg.substr(start, arg.find_first_of(" \t", start) - start);
  }
  return {};
}

}  // namespace

ParsedSwitch ParseSwitch(std::span<const std::string> args) {
  ParsedSwitch parsed;
  const std::string word = FirstWord(args);
  if (word.empty()) return parsed;
  if (word == "--help" || word == "-h" || word == "/?") {
    parsed.Outcome = ParsedSwitch::Outcome::kHelp;
    return parsed;
  }
  if (word == "--version") {
    parsed.Outcome = ParsedSwitch::Outcome::kVersion;
    return parsed;
  }
  parsed.Outcome = ParsedSwitch::Outcome::kUsage;
  parsed.Row = &NotASwitch();
  const Switch* row = word.size() == 2 && word[0] == '/' ? FindSwitch(word[1]) : nullptr;
  if (row == nullptr) return parsed;
  parsed.Outcome = ParsedSwitch::Outcome::kModes;
  parsed.Modes = row->Modes;
  parsed.Row = row;
  return parsed;
}

// Where BRDSHUFL.DOC is: beside an installed program, under the prefix it was installed in;
// for a program run from its build tree, in the source tree.
std::string ManualPath() {
  const std::string installed = host::FileUnderProgramPrefix(kInstalledManual);
  return installed.empty() ? std::string(kSourceManual) : installed;
}

void ShowUsage(Console& console, UsageReason reason) {
  console.ShowBanner();
  console.Beep();
  console.WriteLine(kUsageHeading);
  for (const Switch& row : Switches()) ShowSwitchUsage(console, row);
  for (const std::string_view line : kUsageEnd) console.WriteLine(line);
  console.WriteLine("QUICK Names The QuickBBS Directory: QUICK=/srv/bbs/qbbs Or QUICK=C:\\QBBS");
  console.WriteLine("DOSDRIVE_X Maps Drive X: To A Host Directory: DOSDRIVE_C=/srv/dosc");
  console.WriteLine("BRDSHUFL.DOC Is " + ManualPath());
  throw Halt{kExitNormal, reason == UsageReason::kAskedFor ? HaltKind::kDone : HaltKind::kNotDone};
}

void ShowVersion(Console& console) {
  console.WriteLine(kVersionLine);
  throw Halt{kExitNormal, HaltKind::kDone};
}

}  // namespace brdshufl
