#include "driver/command_line.h"

#include <string_view>

#include "core/exit_codes.h"
#include "core/version.h"
#include "driver/manual_path.h"
#include "host/environment.h"
#include "host/run_end.h"

namespace brdshufl {
namespace {

// The usage text as the DOS program shows it, its spellings ("OF", "Neccessary") included.
constexpr std::string_view kUsageLines[] = {
    "Proper Command Line Switches For BRDSHUFL Are:",
    "           /L To List Current Contents OF MSGCFG.DAT",
    "",
    "           /C To Do Compress Of MSGCFG.DAT Writing Unused",
    "              Areas To The Bottom Of The List",
    "",
    "           /O To Create Files Neccessary To Allow ReArranging",
    "              Of MSGCFG.DAT By Editing MSGCFG.IDX",
    "",
    "           /I To Compress MSGCFG.DAT With New Area Formats",
    "           /U To Undo The Last Import, Putting Back Every File It Changed",
    "           /P To Preview What /I Would Change, Changing Nothing",
    "           /V To Check The Installation And List Every Inconsistency",
    "",
    "Please Read File BRDSHUFL.DOC For Complete Information",
    "",
    "Program Aborting!",
};

// The first word of the command line the arguments make up, or empty when there is none.
std::string FirstWord(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    const size_t start = arg.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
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
    parsed.outcome = ParsedSwitch::Outcome::kHelp;
    return parsed;
  }
  if (word == "--version") {
    parsed.outcome = ParsedSwitch::Outcome::kVersion;
    return parsed;
  }
  parsed.outcome = ParsedSwitch::Outcome::kUsage;
  if (word.size() != 2 || word[0] != '/') return parsed;
  ModeFlags& modes = parsed.modes;
  switch (word[1]) {
    case 'O':
    case 'o':
      modes.ExportRequested = true;
      break;
    case 'I':
    case 'i':
      modes.ImportRequested = true;
      break;
    case 'C':
    case 'c':
      modes.CompressRequested = modes.ExportRequested = modes.ImportRequested = true;
      break;
    case 'L':
    case 'l':
      modes.ListRequested = true;
      break;
    case 'U':
    case 'u':
      modes.UndoRequested = true;
      break;
    case 'P':
    case 'p':
      modes.PreviewRequested = true;
      break;
    case 'V':
    case 'v':
      modes.VerifyRequested = true;
      break;
    default:
      return parsed;
  }
  parsed.outcome = ParsedSwitch::Outcome::kModes;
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
  for (const std::string_view line : kUsageLines) console.WriteLine(line);
  console.WriteLine("QUICK Names The QuickBBS Directory: QUICK=/srv/bbs/qbbs Or QUICK=C:\\QBBS");
  console.WriteLine("DOSDRIVE_X Maps Drive X: To A Host Directory: DOSDRIVE_C=/srv/dosc");
  console.WriteLine("BRDSHUFL.DOC Is " + ManualPath());
  throw Halt{kExitNormal, reason == UsageReason::kAskedFor ? HaltKind::kDone : HaltKind::kNotDone};
}

void ShowVersion(Console& console) {
  console.WriteLine(kVersionLine);
  throw Halt{kExitNormal, HaltKind::kDone};
}

host::RecordAccess FileAccessOf(const ModeFlags& modes) {
  // The preview asks what the import would open for writing, and opens nothing so.
  if (modes.PreviewRequested) return host::RecordAccess::kAskWrite;
  const bool changes_nothing = (modes.ListRequested || modes.VerifyRequested) &&
                               !modes.ExportRequested && !modes.ImportRequested;
  return changes_nothing ? host::RecordAccess::kReadOnly : host::RecordAccess::kReadWrite;
}

}  // namespace brdshufl
