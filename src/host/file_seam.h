// The point every file operation of the file layer passes before it touches the host: it
// notices an operator break, counts the operation, traces it, and can make it fail.
//
// The fault plan makes the n-th counted operation fail with a chosen host error, so that tests
// can prove that a failure at any point loses nothing. It is set by tests directly, or for the
// program from the environment:
//   BRDSHUFL_FAULT=N:ERROR[:TEXT]  fail operation N (counted from 1) with ERROR, an errno name
//                                  such as ENOSPC or a number; or, for ERROR KILL, end the process
//                                  there with SIGKILL, for INT, break the run off there as an
//                                  operator would, and for DELAY=MS, hold the run there for MS
//                                  milliseconds (a slow disk: a run that others meet while it
//                                  works), then go on; with TEXT, only the operations whose
//                                  "kind path" contains TEXT are counted, the path being the
//                                  real path a "Runtime error" line names
//   BRDSHUFL_TRACE=1               print each operation as "brdshufl: op N: kind path" on
//                                  standard error
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/path.h"

namespace brdshufl::host {

// What happens at the operation the plan picks.
enum class FaultAction {
  kFail,   // the operation fails with the plan's error
  kKill,   // the process is killed (SIGKILL): a crash or a power cut at that point
  kBreak,  // an operator break arrives just before the operation
  kDelay,  // the run waits `delay_ms` before the operation, then goes on (a break ends the wait)
};

struct FaultPlan {
  uint64_t FailAt = 0;  // 0: no fault
  int Error = 0;        // errno value to fail with
  std::string Filter;   // when not empty, only operations whose "kind path" contain it count
  bool Trace = false;
  FaultAction Action = FaultAction::kFail;
  uint64_t DelayMs = 0;  // kDelay: how long the run waits
};

// Replaces the fault plan and restarts the operation count.
void SetFaultPlan(FaultPlan plan);

// Reads the plan from BRDSHUFL_FAULT and BRDSHUFL_TRACE of `env`, once at the start of the
// process. Returns false, leaving the plan empty, when BRDSHUFL_FAULT is set but does not read
// as N:ERROR[:TEXT].
bool LoadFaultPlan(const EnvLookup& env);

// Starts one file operation of `kind` ("open", "read", "write", ...) on `path`, the file's real
// path (host::ResolvePath). Throws OperatorBreak when a break was requested (and no BreakShield
// holds breaks back). Returns the errno value the operation must fail with, or 0 when it is to
// run normally.
int BeginFileOperation(std::string_view kind, std::string_view path);

// As BeginFileOperation for an operation that only a plan with a filter counts (the lock on the
// installation, which every run takes): one that picks it fails or delays it; any other plan
// passes it by uncounted, so that it shifts no count a test relies on.
int BeginFilteredOperation(std::string_view kind, std::string_view path);

// With the trace on, prints "brdshufl: TEXT" on standard error among the operations, so that a
// reader of the trace can tell what the program was doing; otherwise nothing.
void TraceNote(std::string_view text);
// Whether the trace is on, for a note that costs something to make.
bool Tracing();

// The number of operations counted since the plan was last set.
uint64_t CountedFileOperations();

// A watcher of the file layer for tests that rebuild the states a power cut could leave: told as
// each file operation begins (counted or not) and just before each flush of a file or a
// directory to disk. The program sets none.
class FileObserver {
 public:
  virtual ~FileObserver() = default;
  virtual void OperationBegins(std::string_view kind, std::string_view path) = 0;
  // `path` names the file or directory about to be flushed.
  virtual void Flushing(std::string_view path) = 0;
};

// Makes `observer` the watcher (nullptr: none); it must outlive its time as the watcher.
void SetFileObserver(FileObserver* observer);

// Called by the file layer just before it flushes the file or directory `path`.
void NoteFlushing(std::string_view path);

}  // namespace brdshufl::host
