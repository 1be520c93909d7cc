#include "driver/program.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/console.h"
#include "core/exit_codes.h"
#include "core/installation.h"
#include "driver/command_line.h"
#include "driver/export.h"
#include "driver/guard.h"
#include "driver/import.h"
#include "driver/listing.h"
#include "driver/run_context.h"
#include "driver/undo.h"
#include "driver/verify.h"
#include "host/environment.h"
#include "host/file_seam.h"
#include "host/run_end.h"
#include "host/signals.h"
#include "host/standard_streams.h"

namespace brdshufl {
namespace {

// The usage text and the version need nothing from the installation, so they are answered
// before it is read; every other word is looked at only after the installation was locked and
// loaded. The lock is held until the run has ended.
void RunModes(std::span<const std::string> args, Console& console, const host::EnvLookup& env,
              std::vector<std::string>& closing_lines) {
  const ParsedSwitch parsed = ParseSwitch(args);
  if (parsed.outcome == ParsedSwitch::Outcome::kVersion) ShowVersion(console);
  if (parsed.outcome == ParsedSwitch::Outcome::kHelp) {
    console.BeginRun();
    ShowUsage(console);
  }
  const host::RecordAccess access = FileAccessOf(parsed.modes);
  console.BeginRun();
  host::DirectoryLock lock;
  LockInstallation(console, QuickDirectoryOf(env), parsed.modes, lock, closing_lines);
  const Installation installation = LoadInstallation(env, access);
  if (parsed.outcome == ParsedSwitch::Outcome::kNoArgument) {
    console.Beep();
    ShowUsage(console);
  }
  if (parsed.outcome == ParsedSwitch::Outcome::kUsage) ShowUsage(console);

  const RunContext run{console, installation, parsed.modes, env, access, closing_lines};
  if (LooksForOpenFiles(parsed.modes)) RequireNoOpenFiles(run);
  if (parsed.modes.ExportRequested || parsed.modes.ImportRequested) {
    RequireNoInterruptedImport(run);
  }
  if (parsed.modes.ExportRequested) {
    host::TraceNote("mode export");
    RunExport(run);
  }
  if (parsed.modes.ImportRequested) {
    host::TraceNote("mode import");
    RunImport(run);
  }
  if (parsed.modes.PreviewRequested) {
    host::TraceNote("mode preview");
    RequireNoInterruptedImport(run);
    RunPreview(run);
  }
  if (parsed.modes.UndoRequested) {
    host::TraceNote("mode undo");
    RunUndo(run);
  }
  if (parsed.modes.ListRequested) {
    host::TraceNote("mode listing");
    RunListing(run);
    NoteInterruptedImport(run);
  }
  if (parsed.modes.VerifyRequested) {
    host::TraceNote("mode verify");
    RunVerify(run);
  }
}

void ShowLineAtLineStart(Console& console, std::string_view text) {
  if (!console.AtLineStart()) console.WriteLine();
  console.WriteLine(text);
}

// Restores the cursor and gives the terminal back its mode; the files of the run were closed
// as the run unwound.
void ExitHandler(Console& console) {
  console.RestoreCursor();
  console.Finish();
}

}  // namespace

int RunProgram(std::span<const std::string> args, HostServices& host) {
  Console console(host.screen, host.keyboard);
  host::SetDriveNoticeReceiver(
      [&console](const std::string& notice) { ShowLineAtLineStart(console, notice); });
  int code = 0;
  std::vector<std::string> closing_lines;
  try {
    RunModes(args, console, host.env, closing_lines);
  } catch (const Halt& halt) {
    code = halt.code;
  } catch (const RunError& error) {
    if (!error.notice().empty()) ShowLineAtLineStart(console, error.notice());
    ShowLineAtLineStart(console, RuntimeErrorLine(error));
    code = error.code();
  } catch (const OperatorBreak&) {
    console.WriteLine("^C");
    code = kExitOperatorBreak;
  } catch (const std::bad_alloc&) {
    ShowLineAtLineStart(console, RuntimeErrorLine(RunError(kExitOutOfMemory, "allocate memory")));
    code = kExitOutOfMemory;
  }
  if (!closing_lines.empty()) console.SetColour(kNormalColour);
  for (const std::string& line : closing_lines) ShowLineAtLineStart(console, line);
  ExitHandler(console);
  host::SetDriveNoticeReceiver(nullptr);
  return code;
}

int DriverMain(int argc, char** argv) {
  host::EnsureStandardDescriptors();
  host::InstallBreakHandlers();
  const host::EnvLookup env = host::ProcessEnvironment();
  if (!host::LoadFaultPlan(env)) {
    std::fprintf(stderr, "brdshufl: BRDSHUFL_FAULT is not N:ERROR[:TEXT]; ignored\n");
  }
  const auto screen = host::MakeStandardScreen(env);
  host::StandardInputKeyboard keyboard;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  HostServices services{*screen, keyboard, env};
  return RunProgram(args, services);
}

}  // namespace brdshufl
