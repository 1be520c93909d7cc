/*
 * Implements the platform-neutral scratch helpers with std::filesystem and binary streams. A
 * TempDir gets its directory from MakeTempDir on construction and settles its fate in the
 * destructor, while SnapshotTree builds on ReadFile, so one unreadable file makes the whole
 * snapshot throw.
 */
#include "common/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brdshufl::test_support {

TempDir::TempDir() : path_(MakeTempDir()) {}

TempDir::~TempDir() {
  // Counts only failures recorded before this destructor runs, non-fatal EXPECT ones included.
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "test files kept in %s\n", path_.c_str());
    return;
  }
  // With an error code a failed removal cannot throw out of the destructor, which would end the
  // test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  // An empty file sets failbit on `text`, yet str() still returns "".
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::pair<std::string, std::string>> SnapshotTree(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // Directories are passed over, so an added empty one leaves the snapshot equal.
    if (entry.is_regular_file()) {
      files.emplace_back(entry.path().string(), ReadFile(entry.path().string()));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace brdshufl::test_support
