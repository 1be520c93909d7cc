// Every seed of fuzz/corpus and every reproducer kept in fuzz/regressions, replayed through its
// fuzz target in the ordinary build: each finding of the fuzzers stays a test once mended.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/check.h"
#include "support/scratch.h"
#include "targets/targets.h"

namespace brdshufl::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = BRDSHUFL_FUZZ_DIR;
constexpr const char* kInputKinds[] = {"corpus", "regressions"};

std::vector<fs::path> InputsOf(std::string_view target) {
  std::vector<fs::path> inputs;
  for (const char* kind : kInputKinds) {
    const fs::path dir = kFuzzDir / kind / std::string(target);
    // A target may lack either directory, for instance one with no reproducers yet; the iterator
    // below would throw on a missing one.
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
  }
  // Directory iteration has no specified order; sorting makes every replay take the inputs in the
  // same order, corpus before regressions.
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

class ReplayTest : public ::testing::TestWithParam<Target> {};

TEST_P(ReplayTest, EverySeedAndReproducerKeepsItsChecks) {
  const Target& target = GetParam();
  const std::vector<fs::path> inputs = InputsOf(target.name);
  EXPECT_FALSE(inputs.empty()) << "fuzz/corpus/" << target.name << " holds no seed";
  for (const fs::path& path : inputs) {
    SCOPED_TRACE(fs::relative(path, kFuzzDir).string());
    // Outside the try block: a file that does not open throws from value() and ends this target's
    // test, instead of counting as a finding about one input.
    const std::string bytes = ReadBytes(path.string()).value();
    try {
      RunInput(target, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    } catch (const InvariantBroken& broken) {
      // Must be caught before std::exception, from which InvariantBroken derives through
      // std::logic_error. The failure is not fatal, so the remaining inputs are still replayed.
      ADD_FAILURE() << broken.what();
    } catch (const std::exception& error) {
      ADD_FAILURE() << "uncaught exception: " << error.what();
    } catch (...) {
      ADD_FAILURE() << "uncaught exception of a kind the target does not expect";
    }
  }
}

// The target's name becomes the end of the test's name, so it must be unique and hold only
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Targets, ReplayTest, ::testing::ValuesIn(kTargets),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(ReplayInputsTest, EveryInputDirectoryBelongsToATarget) {
  for (const char* kind : kInputKinds) {
    if (!fs::is_directory(kFuzzDir / kind)) continue;
    for (const auto& entry : fs::directory_iterator(kFuzzDir / kind)) {
      // A loose file directly under corpus or regressions fails too, since InputsOf looks only
      // inside the targets' directories.
      EXPECT_TRUE(entry.is_directory() && FindTarget(entry.path().filename().string()) != nullptr)
          << fs::relative(entry.path(), kFuzzDir).string() << " names no fuzz target";
    }
  }
}

TEST(ReplayInputsTest, EveryTargetSourceIsInTheTable) {
  for (const auto& entry : fs::directory_iterator(kFuzzDir / "targets")) {
    if (entry.path().extension() != ".cpp") continue;
    // The file name without its extension must be the target's name: area_record.cpp needs an
    // entry area_record.
    EXPECT_NE(FindTarget(entry.path().stem().string()), nullptr)
        << entry.path().filename().string() << " is missing from kTargets";
  }
}

}  // namespace
}  // namespace brdshufl::fuzz
