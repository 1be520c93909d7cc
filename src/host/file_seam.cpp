/*
 * Each file operation announces itself here before it runs and gets back 0 to go ahead or an errno
 * value to fail with. One plan, one operation counter and one observer pointer, shared by the
 * whole process, decide the outcome. Setting a plan restarts the counter, so a plan's operation
 * number is relative to the last time one was set. An operation first meets the break check, then
 * the filter, and only when picked is it counted, traced and matched against the plan.
 */
#include "host/file_seam.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "host/signals.h"

namespace brdshufl::host {
namespace {

FaultPlan g_plan;
uint64_t g_count = 0;
FileObserver* g_observer = nullptr;

struct ErrnoName {
  std::string_view Name;
  int Value;
};

constexpr ErrnoName kErrnoNames[] = {
    {"ENOENT", ENOENT},
    {"ENOTDIR", ENOTDIR},
    {"EMFILE", EMFILE},
    {"ENFILE", ENFILE},
    {"EACCES", EACCES},
    {"EPERM", EPERM},
    {"EROFS", EROFS},
    {"EISDIR", EISDIR},
    {"ETXTBSY", ETXTBSY},
    {"ENOSPC", ENOSPC},
    {"EFBIG", EFBIG},
    {"EIO", EIO},
    {"EBADF", EBADF},
    {"EXDEV", EXDEV},
    {"ENXIO", ENXIO},
    {"ENOLCK", ENOLCK},
    {"EINVAL", EINVAL},
#ifdef EDQUOT  // not on Windows
    {"EDQUOT", EDQUOT},
#endif
#ifdef EOPNOTSUPP
    {"EOPNOTSUPP", EOPNOTSUPP},
#endif
#ifdef EWOULDBLOCK
    {"EWOULDBLOCK", EWOULDBLOCK},
#endif
};

constexpr std::string_view kDelayPrefix = "DELAY=";

// Accepts only text that is a decimal number from end to end: empty text, a sign or trailing
// characters fail. "12x" returns false but has already stored 12 in `value`, so callers must not
// use it after a failure.
bool ParseNumber(std::string_view text, uint64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseErrno(std::string_view text, int& value, FaultAction& action, uint64_t& delay_ms) {
  action = FaultAction::kFail;
  if (text.starts_with(kDelayPrefix)) {
    action = FaultAction::kDelay;
    value = 0;
    return ParseNumber(text.substr(kDelayPrefix.size()), delay_ms);
  }
  // These actions carry no errno, so the error stays 0.
  if (text == "KILL" || text == "INT") {
    action = text == "KILL" ? FaultAction::kKill : FaultAction::kBreak;
    value = 0;
    return true;
  }
  for (const auto& entry : kErrnoNames) {
    if (entry.Name == text) {
      value = entry.Value;
      return true;
    }
  }
  uint64_t number = 0;
  // Zero is refused because a returned 0 means that the operation runs normally.
  if (!ParseNumber(text, number) || number == 0 || number > 4095) return false;
  value = static_cast<int>(number);
  return true;
}

// Waits `delay_ms`, in steps short enough that a break ends the wait at once.
void Delay(uint64_t delay_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms);
  while (std::chrono::steady_clock::now() < end && !BreakRequested()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Turns a break that cut the wait short into the usual break handling, before the operation can
  // start.
  CheckBreak();
}

// Matches anywhere in "kind path", so the filter "sync" picks operations of that kind and also
// those whose path contains "sync".
bool FilterPicks(std::string_view kind, std::string_view path) {
  if (g_plan.Filter.empty()) return true;
  std::string subject(kind);
  subject += ' ';
  subject += path;
  return subject.find(g_plan.Filter) != std::string::npos;
}

// Counts the operation, traces it and carries out the plan where it picks it.
int CountOperation(std::string_view kind, std::string_view path) {
  ++g_count;
  if (g_plan.Trace) {
    std::fprintf(stderr, "brdshufl: op %llu: %.*s %.*s\n", static_cast<unsigned long long>(g_count),
                 static_cast<int>(kind.size()), kind.data(), static_cast<int>(path.size()),
                 path.data());
  }
  // Equality makes the fault strike once, with later operations running normally. The count is at
  // least 1 here, so a FailAt of 0 picks nothing.
  if (g_count != g_plan.FailAt) return 0;
  switch (g_plan.Action) {
    case FaultAction::kKill:
      std::fflush(stderr);
      KillProcessNow();
    case FaultAction::kBreak:
      BreakAsOperator();
      // Throws at this point unless a shield holds breaks back, in which case the operation goes
      // on.
      CheckBreak();
      return 0;
    case FaultAction::kDelay:
      Delay(g_plan.DelayMs);
      return 0;
    case FaultAction::kFail:
      break;
  }
  return g_plan.Error;
}

}  // namespace

void SetFaultPlan(FaultPlan plan) {
  g_plan = std::move(plan);
  g_count = 0;
}

bool LoadFaultPlan(const EnvLookup& env) {
  FaultPlan plan;
  const std::string trace = env("BRDSHUFL_TRACE");
  plan.Trace = !trace.empty() && trace != "0";
  const std::string fault = env("BRDSHUFL_FAULT");
  bool ok = true;
  if (!fault.empty()) {
    const std::string_view text(fault);
    const size_t first = text.find(':');
    // Without a first colon the search is skipped, as adding 1 to npos would wrap to 0. For
    // "3:ENOSPC:write", the colons are at 1 and 8, so the error text is 8 - 1 - 1 = 6 characters
    // long.
    const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    ok = first != std::string_view::npos && ParseNumber(text.substr(0, first), plan.FailAt) &&
         ParseErrno(text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                            : second - first - 1),
                    plan.Error, plan.Action, plan.DelayMs);
    if (ok && second != std::string_view::npos) plan.Filter = text.substr(second + 1);
    // Parsing may have stored the number before the error text was refused, so it is cleared to
    // keep half a plan from striking.
    if (!ok) plan.FailAt = 0;
  }
  SetFaultPlan(std::move(plan));
  return ok;
}

int BeginFileOperation(std::string_view kind, std::string_view path) {
  CheckBreak();
  // The observer is told before the filter is applied, so it also sees operations that the plan
  // leaves uncounted.
  if (g_observer != nullptr) g_observer->OperationBegins(kind, path);
  if (!FilterPicks(kind, path)) return 0;
  return CountOperation(kind, path);
}

int BeginFilteredOperation(std::string_view kind, std::string_view path) {
  CheckBreak();
  if (g_plan.Filter.empty() || !FilterPicks(kind, path)) return 0;
  return CountOperation(kind, path);
}

void TraceNote(std::string_view text) {
  if (g_plan.Trace) {
    std::fprintf(stderr, "brdshufl: %.*s\n", static_cast<int>(text.size()), text.data());
  }
}

bool Tracing() { return g_plan.Trace; }

uint64_t CountedFileOperations() { return g_count; }

void SetFileObserver(FileObserver* observer) { g_observer = observer; }

void NoteFlushing(std::string_view path) {
  if (g_observer != nullptr) g_observer->Flushing(path);
}

}  // namespace brdshufl::host
