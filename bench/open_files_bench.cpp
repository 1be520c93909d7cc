// The look for other programs holding an installation's files open, as /I, /C, /P and /U make
// it before anything changes: every process of the machine looked at through /proc, for the
// files of a sample installation. Prints how many processes there were and the median and
// slowest of the timed looks; exits 1 when the median is 10 ms or more, 2 when the harness fails.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/open_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 51;
constexpr double kTargetMs = 10.0;

size_t ProcessCount() {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit)) ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s INSTALLATION_DIR\n", argv[0]);
    return 2;
  }
  // Every file of the installation is looked for, as a guarded run looks for its own.
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(argv[1])) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  if (files.empty()) {
    std::fprintf(stderr, "%s holds no file\n", argv[1]);
    return 2;
  }
  std::vector<double> times;
  size_t unseen = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const brdshufl::host::OpenFilesLook look = brdshufl::host::FindOpenFileHolders(files);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    unseen = look.Unseen;
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf(
      "Look for open files: %zu files, %zu processes (%zu not looked at): median %.2f ms, "
      "slowest %.2f ms of %d (target: under %.0f ms) %s\n",
      files.size(), ProcessCount(), unseen, median, times.back(), kRuns, kTargetMs,
      median < kTargetMs ? "ok" : "FAILS");
  return median < kTargetMs ? 0 : 1;
}
