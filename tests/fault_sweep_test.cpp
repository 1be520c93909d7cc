// A failure at any file operation of a full /C loses nothing: for each kind of failure, the run
// is repeated with the first, second, third ... operation of that kind failing, until a run ends
// without reaching the failing one. Every run must end with the report for its failure, leave
// every file of the installation as it was (or, when the failure came after the import was
// complete, as the complete run makes it), with no undo material and no temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/e2e.h"
#include "support/sweep_fixture.h"
#include "support/undo_state.h"

namespace brdshufl::e2e {
namespace {

struct FaultKind {
  const char* name;
  const char* filter;  // counts only the operations whose "kind path" contains it
  const char* error;   // the host error injected
  int dos_error;       // the number its "Runtime error" report carries
};

void PrintTo(const FaultKind& kind, std::ostream* os) { *os << kind.name; }

constexpr FaultKind kFaultKinds[] = {
    {"WriteNoSpace", "write ", "ENOSPC", 101},  {"ReadIoError", "read ", "EIO", 162},
    {"OpenAccessDenied", "open ", "EACCES", 5}, {"CreateAccessDenied", "create ", "EACCES", 5},
    {"RenameIoError", "rename ", "EIO", 162},
};

// Stops that the program reports with a message of its own rather than a "Runtime error" line,
// with their exit codes.
struct OwnStop {
  const char* text;
  int exit_code;
};

constexpr OwnStop kOwnStops[] = {
    {"Error Opening MSGHDR.BBS", 100},
    {"Error Opening MSGCFG.DAT", 100},
    {"DOS Error In Creating File!", 0},
    {"Missing Important File Created By Required First Run", 0},
    {"Missing MSGCFG.DAT, Please Copy to this Directory And Rerun!", 0},
    {"No AREAS.BBS File Found", 0},
    {"Error Opening LASTREAD.BBS", 0},
    {"Bad Dir", 0},
};

// The number NNN of a "Runtime error NNN at ..." line, or -1 when there is none.
int RuntimeErrorNumber(const std::string& out) {
  constexpr std::string_view kPrefix = "Runtime error ";
  for (const std::string& line : Lines(out)) {
    const size_t at = line.find(kPrefix);
    if (at != std::string::npos) return std::atoi(line.c_str() + at + kPrefix.size());
  }
  return -1;
}

class FaultSweep : public SweepFixture<::testing::TestWithParam<FaultKind>> {
 protected:
  RunResult Compress(std::vector<std::pair<std::string, std::string>> env) {
    inst_->Restore();
    return inst_->Run({"/C"}, std::move(env));
  }

  // Checks one run whose n-th operation failed.
  void CheckRun(const FaultKind& kind, uint64_t n, const RunResult& run) {
    SCOPED_TRACE(std::string(kind.name) + " at operation " + std::to_string(n));
    // A crash shows no report, so the checks below catch it too.
    ASSERT_FALSE(run.timed_out);

    if (const int number = RuntimeErrorNumber(run.out); number >= 0) {
      EXPECT_EQ(number, kind.dos_error) << run.out;
      EXPECT_EQ(run.exit_code, kind.dos_error) << run.out;
    } else {
      const auto stop = std::find_if(
          std::begin(kOwnStops), std::end(kOwnStops),
          [&](const OwnStop& own) { return run.out.find(own.text) != std::string::npos; });
      if (stop == std::end(kOwnStops)) {
        ADD_FAILURE() << "no report of the failure:\n" << run.out << run.err;
      } else {
        EXPECT_EQ(run.exit_code, stop->exit_code) << run.out;
      }
    }

    // Once the import is complete it stays so; before that, every file is put back as it was
    // and the undo material goes.
    if (inst_->Material() == MaterialState::kComplete) {
      EXPECT_EQ(BytesOf(inst_->Files()), after_) << run.out;
    } else {
      inst_->DropWindowsMaterialLeftovers();
      EXPECT_EQ(inst_->Files(), before_) << run.out;
      EXPECT_EQ(inst_->Material(), MaterialState::kNone) << run.out;
    }
    EXPECT_EQ(inst_->TemporaryFiles(), std::vector<std::string>{}) << run.out;
  }
};

TEST_P(FaultSweep, FailureAtAnyOperationLeavesEveryFileWhole) {
  const FaultKind& kind = GetParam();
  const auto start = std::chrono::steady_clock::now();
  uint64_t points = 0;
  for (uint64_t n = SweepStart();; n += SweepStride()) {
    const RunResult run =
        Compress({{"BRDSHUFL_FAULT", std::to_string(n) + ":" + kind.error + ":" + kind.filter},
                  {"BRDSHUFL_TRACE", "1"}});
    if (CountedOperations(run.err) < n) {
      // The run ended before the failing operation: it must be a complete run.
      EXPECT_EQ(run.exit_code, 0) << run.out;
      EXPECT_EQ(BytesOf(inst_->Files()), after_);
      break;
    }
    ++points;
    CheckRun(kind, n, run);
    if (HasFailure()) break;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("fault sweep %s: %llu injection points in %.1f s\n", kind.name,
              static_cast<unsigned long long>(points), seconds);
  EXPECT_GT(points, 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultSweep, ::testing::ValuesIn(kFaultKinds),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace brdshufl::e2e
