#include "driver/program.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/console.h"
#include "core/exit_codes.h"
#include "core/installation.h"
#include "driver/command_line.h"
#include "driver/guard.h"
#include "driver/run_context.h"
#include "host/directory_listing.h"
#include "host/environment.h"
#include "host/file_seam.h"
#include "host/process_memory.h"
#include "host/run_end.h"
#include "host/signals.h"
#include "host/standard_streams.h"

namespace brdshufl {
namespace {

// What a run leaves for its end to show: the lines it shows last, and whether it has begun to
// change the installation.
struct RunRecord {
  std::vector<std::string> ClosingLines;
  bool InstallationChanged = false;
};

// The usage text and the version need nothing from the installation, so they are answered
// before it is read; every other word runs its row (a word that is not a switch, the usage text)
// only after the installation was locked and loaded. The lock is held until the run has ended.
void RunModes(const ParsedSwitch& parsed, Console& console, const host::EnvLookup& env,
              RunRecord& record) {
  if (parsed.Outcome == ParsedSwitch::Outcome::kVersion) ShowVersion(console);
  if (parsed.Outcome == ParsedSwitch::Outcome::kNoArgument) {
    console.BeginRun();
    console.Beep();
    ShowUsage(console, UsageReason::kAskedFor);
  }
  if (parsed.Outcome == ParsedSwitch::Outcome::kHelp) {
    console.BeginRun();
    ShowUsage(console, UsageReason::kAskedFor);
  }
  const Switch& row = *parsed.Row;
  console.BeginRun();
  host::DirectoryLock lock;
  LockInstallation(console, QuickDirectoryOf(env), row, lock, record.ClosingLines);
  const Installation installation = LoadInstallation(env, row.Access);
  const RunContext run{console,
                       installation,
                       row.Modes,
                       env,
                       row.Access,
                       record.ClosingLines,
                       record.InstallationChanged};
  row.Run(run);
}

// Keeps a message off a half-written status line: after "Writing Out: Bravo" the text starts on
// the next row, while at a line start no blank line is added.
void ShowLineAtLineStart(Console& console, std::string_view text) {
  if (!console.AtLineStart()) console.WriteLine();
  console.WriteLine(text);
}

// How a run ended, as the catch site saw it.
struct RunOutcome {
  int Code = kExitNormal;
  // The run stopped short of what its switch asks: a halt of that kind, a runtime error, a
  // break.
  bool Stopped = false;
  // A stop the program reports with its own message and code 0.
  bool NotDoneHalt = false;
  // The lines of a runtime error (its notice, then "Runtime error ..."), shown last.
  std::vector<std::string> ErrorLines;
};

RunOutcome RunCaught(const ParsedSwitch& parsed, Console& console, const host::EnvLookup& env,
                     RunRecord& record) {
  RunOutcome outcome;
  try {
    RunModes(parsed, console, env, record);
    return outcome;
  } catch (const Halt& halt) {
    outcome.Code = halt.Code;
    outcome.Stopped = halt.Kind == HaltKind::kNotDone;
    outcome.NotDoneHalt = outcome.Stopped && halt.Code == kExitNormal;
    return outcome;
  } catch (const RunError& error) {
    if (!error.notice().empty()) outcome.ErrorLines.push_back(error.notice());
    outcome.ErrorLines.push_back(RuntimeErrorLine(error));
    outcome.Code = error.code();
  } catch (const OperatorBreak&) {
    console.WriteLine("^C");
    outcome.Code = kExitOperatorBreak;
  } catch (const std::bad_alloc&) {
    outcome.ErrorLines.push_back(RuntimeErrorLine(RunError(kExitOutOfMemory, "allocate memory")));
    outcome.Code = kExitOutOfMemory;
  }
  outcome.Stopped = true;
  return outcome;
}

// The end of every run: the closing lines; for a mode that stopped before it changed the
// installation, "Nothing Has Been Changed" unless the run said so itself; the runtime error
// last.
void ShowEnd(Console& console, const ParsedSwitch& parsed, const RunOutcome& outcome,
             const RunRecord& record) {
  std::vector<std::string> lines = record.ClosingLines;
  if (outcome.Stopped && parsed.Outcome == ParsedSwitch::Outcome::kModes &&
      !record.InstallationChanged && !console.SaidNothingChanged()) {
    lines.emplace_back(kNothingChangedLine);
  }
  if (!lines.empty()) console.SetColour(kNormalColour);
  for (const std::string& line : lines) ShowLineAtLineStart(console, line);
  console.SetWrapping(true);
  for (const std::string& line : outcome.ErrorLines) ShowLineAtLineStart(console, line);
}

// With BRDSHUFL_STRICT_EXIT set, a stop that left the switch's work undone and changed nothing
// tells a script so with its own code instead of the DOS program's 0.
int ExitCodeOf(const RunOutcome& outcome, const host::EnvLookup& env) {
  if (outcome.NotDoneHalt && !env("BRDSHUFL_STRICT_EXIT").empty()) return kExitNotDone;
  return outcome.Code;
}

// Restores the cursor and gives the terminal back its mode; the files of the run were closed
// as the run unwound.
void ExitHandler(Console& console) {
  console.GiveCursorBack();
  console.Finish();
}

}  // namespace

int RunProgram(std::span<const std::string> args, HostServices& host) {
  Console console(host.Screen, host.Keyboard);
  // The directories as they stand when the run starts: what earlier runs in this process kept
  // of them does not count.
  host::ForgetDirectories();
  host::SetDriveNoticeReceiver(
      [&console](const std::string& notice) { ShowLineAtLineStart(console, notice); });
  const ParsedSwitch parsed = ParseSwitch(args);
  // The check and the preview write lines that may pass the width of the screen.
  console.SetWrapping(parsed.Row != nullptr && parsed.Row->WrapsLines);
  RunRecord record;
  const RunOutcome outcome = RunCaught(parsed, console, host.Env, record);
  ShowEnd(console, parsed, outcome, record);
  ExitHandler(console);
  host::SetDriveNoticeReceiver(nullptr);
  return ExitCodeOf(outcome, host.Env);
}

int DriverMain(int argc, char** argv) {
  host::KeepFreedMemory();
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
