// The set-up the sweeps share: a small sample installation, its files before a complete /C and
// their bytes after it, the installation left as the complete run made it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "support/undo_state.h"

namespace brdshufl::e2e {

// `Base` is ::testing::Test or a ::testing::TestWithParam. Skips the test where the sweeps do
// not run; fails when the complete /C does not end with 0.
template <typename Base>
class SweepFixture : public Base {
 protected:
  void SetUp() override {
    if (const std::string why = SweepSkipReason(); !why.empty()) GTEST_SKIP() << why;
    inst_.emplace(dir_, SweepSampleArgs());
    before_ = inst_->Files();
    const RunResult complete = inst_->Run({"/C"});
    ASSERT_EQ(complete.exit_code, 0) << complete.out << complete.err;
    after_ = BytesOf(inst_->Files());
  }

  TempDir dir_;
  std::optional<SampleCase> inst_;
  InstallationFiles before_;
  std::map<std::string, std::string> after_;
};

}  // namespace brdshufl::e2e
