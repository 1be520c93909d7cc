#include "driver/guard.h"

#include <string_view>

#include "core/exit_codes.h"
#include "host/directory_listing.h"
#include "host/disk.h"
#include "host/file_seam.h"
#include "host/open_files.h"
#include "host/run_end.h"
#include "menus/menu_step.h"

namespace brdshufl {
namespace {

constexpr std::string_view kIgnoreVariable = "BRDSHUFL_IGNORE_OPEN_FILES";

// The stop of a run that the guard does not let go on: what is wrong, then what to do.
[[noreturn]] void Stop(Console& console, const std::vector<std::string>& problems,
                       const std::vector<std::string>& advice, int code) {
  console.ShowBanner();
  console.Beep();
  console.SetColour(kTitleColour);
  for (const std::string& line : problems) console.WriteLine(line);
  console.SetColour(kNormalColour);
  for (const std::string& line : advice) console.WriteLine(line);
  throw Halt{code};
}

bool IsMenuName(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 &&
         host::EqualIgnoringCase(name.substr(dot + 1), kMenuExtension);
}

// The real paths of the files that another program may hold open while it uses the installation.
// A path on a drive that is not mapped names no file; the step that needs it says so.
std::vector<std::string> WatchedFiles(const RunContext& run) {
  const Installation& inst = run.Installation;
  std::vector<std::string> files;
  for (const host::HostPath* file :
       {&inst.QuickCfgFile, &inst.MsgCfgFile, &inst.AreasFile, &inst.CombinedFile, &inst.MsgHdrFile,
        &inst.MsgIdxFile, &inst.MsgToIdxFile, &inst.MsgInfoFile, &inst.MsgTxtFile,
        &inst.LastReadFile}) {
    if (file->UnmappedDrive == 0) files.push_back(host::RealPathOf(*file));
  }
  const host::HostPath& menus = inst.MenuDir;
  if (menus.UnmappedDrive != 0) return files;
  const std::string menu_dir = host::RealPathOf(menus);
  try {
    for (const std::string& name : host::NamesIn(menu_dir)) {
      if (IsMenuName(name)) files.push_back(menu_dir + (menu_dir.ends_with('/') ? "" : "/") + name);
    }
  } catch (const RunError&) {
    // A menu directory that cannot be read holds no file to look for; the import's own check
    // of it says what is wrong.
  }
  return files;
}

std::string ProcessesLine(size_t count) {
  return std::to_string(count) +
         (count == 1 ? " Process Could Not Be Looked At" : " Processes Could Not Be Looked At");
}

struct Look {
  std::vector<std::string> Held;    // a line per file and process
  std::vector<std::string> Unseen;  // what could not be looked at
};

Look LookForOpenFiles(const RunContext& run) {
  const std::vector<std::string> files = WatchedFiles(run);
  const host::OpenFilesLook look = host::FindOpenFileHolders(files);
  Look lines;
  for (const host::OpenFileHolder& holder : look.Holders) {
    // Where the host can tell only that some other program holds the file, it has no number.
    lines.Held.push_back(host::DosNameOf(files[holder.File]) +
                         (holder.Pid == 0 ? std::string(" Is Open In Another Program")
                                          : " Is Open In Process " + std::to_string(holder.Pid) +
                                                " (" + holder.Command + ")"));
  }
  if (look.NoTable) lines.Unseen.emplace_back("No Process Could Be Looked At On This System");
  if (look.Unseen > 0) lines.Unseen.push_back(ProcessesLine(look.Unseen));
  if (look.OthersHidden) {
    lines.Unseen.emplace_back("The Processes Of Other Users Are Hidden By /proc: Not Looked At");
  }
  if (host::Tracing()) {
    host::TraceNote("open files: " + std::to_string(files.size()) + " looked for, " +
                    std::to_string(look.Holders.size()) + " held");
  }
  return lines;
}

std::string SkippedLine() {
  return std::string(kIgnoreVariable) + " Is Set: No Program Holding The Files Was Looked For";
}

}  // namespace

void LockInstallation(Console& console, const host::HostPath& quick_dir, const Switch& row,
                      host::DirectoryLock& held, std::vector<std::string>& closing_lines) {
  const host::LockKind kind = row.Lock;
  const host::LockResult result = host::LockDirectory(quick_dir, kind, held);
  host::TraceNote(
      std::string(kind == host::LockKind::kExclusive ? "lock exclusive" : "lock shared") +
      (result == host::LockResult::kTaken ? ": taken" : ": not taken"));
  switch (result) {
    case host::LockResult::kTaken:
    case host::LockResult::kNoDirectory:
      return;
    case host::LockResult::kUnsupported:
      closing_lines.emplace_back("No Lock On This File System: Make Sure No Other BRDSHUFL Runs");
      return;
    case host::LockResult::kBusy:
      Stop(console, {"Another BRDSHUFL Is Working On This Installation"},
           {"Nothing Has Been Changed"}, row.Modes.VerifyRequested ? kExitNotDone : kExitNormal);
  }
}

void RequireNoOpenFiles(const RunContext& run) {
  if (!run.Env(kIgnoreVariable).empty()) {
    run.ClosingLines.push_back(SkippedLine());
    return;
  }
  Look look = LookForOpenFiles(run);
  if (look.Held.empty()) {
    run.ClosingLines.insert(run.ClosingLines.end(), look.Unseen.begin(), look.Unseen.end());
    return;
  }
  std::vector<std::string> advice = std::move(look.Unseen);
  advice.emplace_back("Close It (Stop The BBS), Then Run BRDSHUFL Again");
  advice.emplace_back("Nothing Has Been Changed");
  Stop(run.Console, look.Held, advice, kExitNormal);
}

std::vector<std::string> OpenFilesNotes(const RunContext& run) {
  if (!run.Env(kIgnoreVariable).empty()) return {SkippedLine()};
  Look look = LookForOpenFiles(run);
  look.Held.insert(look.Held.end(), look.Unseen.begin(), look.Unseen.end());
  return look.Held;
}

}  // namespace brdshufl
