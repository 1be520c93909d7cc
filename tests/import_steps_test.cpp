// Each step of the import names the files it changes, and changes no other: a full /C of a
// sample installation with every kind of file, traced, where every operation that changes a file
// (create, write, commit, rename, erase) inside a step is on one of the files the step named, and
// the renames that put the replacements in place afterwards are of files a step named. The
// installation names its message base and menus relative to the work directory, so that the
// named files and the operations meet only by their real paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/e2e.h"

namespace brdshufl::e2e {
namespace {

constexpr std::string_view kNote = "brdshufl: ";
constexpr std::string_view kOperation = "brdshufl: op ";

// "kind path" of a traced operation line, or empty for a line that is no operation.
std::pair<std::string, std::string> Operation(const std::string& line) {
  if (!line.starts_with(kOperation)) return {};
  const size_t colon = line.find(": ", kOperation.size());
  const size_t blank = line.find(' ', colon + 2);
  if (colon == std::string::npos || blank == std::string::npos) return {};
  return {line.substr(colon + 2, blank - colon - 2), line.substr(blank + 1)};
}

bool Changes(const std::string& kind) {
  // A link adds a name for a file to the undo material and leaves the file as it is.
  static const std::set<std::string> kChanging = {"create", "write", "commit", "rename",
                                                  "erase",  "mkdir", "copy"};
  return kChanging.contains(kind);
}

bool InMaterial(const std::string& path) { return path.find("/BRDSHUFL.UND") != std::string::npos; }

TEST(ImportSteps, EveryStepChangesOnlyTheFilesItNames) {
  if (SampleToolPath().empty()) GTEST_SKIP() << "no sample tool";
  TempDir dir;
  const std::string root = dir / "inst";
  const RunResult made = RunProgram(SampleToolPath(),
                                    {"--dir", root, "--seed", "11", "--areas", "14", "--messages",
                                     "60", "--users", "5", "--menus", "3", "--relative-paths"},
                                    {});
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  RunOptions options;
  options.cwd = root + "/WORK";
  options.env = {{"QUICK", root + "/QBBS"}, {"BRDSHUFL_TRACE", "1"}};

  const RunResult run = RunBrdshufl({"/C"}, options);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

  enum class Phase { kBefore, kImport, kStep, kDone } phase = Phase::kBefore;
  std::string step;
  std::map<std::string, std::set<std::string>> named;  // step: the files it named
  std::set<std::string> steps_seen;
  std::vector<std::string> done_changes;
  for (const std::string& line : Lines(run.err)) {
    if (!line.starts_with(kNote)) continue;
    const std::string note = line.substr(kNote.size());
    if (note == "mode import") {
      phase = Phase::kImport;
    } else if (note.starts_with("step ")) {
      ASSERT_NE(phase, Phase::kBefore) << line;
      phase = Phase::kStep;
      step = note.substr(5);
      EXPECT_TRUE(steps_seen.insert(step).second) << "step twice: " << step;
    } else if (note.starts_with("changes ")) {
      named[step].insert(note.substr(8));
    } else if (note == "steps done") {
      phase = Phase::kDone;
    } else if (const auto operation = Operation(line); Changes(operation.first)) {
      const std::string& kind = operation.first;
      const std::string& path = operation.second;
      // The undo material is made before the steps, told of each replacement during them, and
      // marked complete after them.
      if (InMaterial(path)) continue;
      // /C replaces MSGCFG.OLD, the configuration before the import, once its checks passed.
      if (phase == Phase::kImport && path == root + "/QBBS/MSGCFG.OLD") continue;
      if (phase == Phase::kImport)
        ADD_FAILURE() << "the import changes a file before its steps: " << line;
      if (phase == Phase::kStep) {
        EXPECT_TRUE(named[step].contains(path))
            << "step " << step << " changes a file it does not name: " << line;
      }
      if (phase == Phase::kDone) {
        // The replacements take their places together once the steps are done.
        const bool named_by_a_step =
            std::any_of(named.begin(), named.end(),
                        [&](const auto& step_files) { return step_files.second.contains(path); });
        if (kind == "rename" && named_by_a_step) continue;
        // The map of the import's board numbers goes with them.
        if (path == options.cwd + "/BRDSHUFL.MAP") continue;
        done_changes.push_back(kind + " " + path);
      }
    }
  }
  EXPECT_EQ(phase, Phase::kDone) << run.err;
  EXPECT_EQ(steps_seen.size(), 8u);
  // After the steps and their replacements the import only erases its work files.
  EXPECT_EQ(done_changes, (std::vector<std::string>{"erase " + options.cwd + "/BRDSHUFL.NUM",
                                                    "erase " + options.cwd + "/MSGCFG.IDX",
                                                    "erase " + options.cwd + "/MSGCFG.TMP"}));
}

}  // namespace
}  // namespace brdshufl::e2e
