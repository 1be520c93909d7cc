// Scratch directories and whole-file helpers shared by the unit and the end-to-end tests.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brdshufl::test_support {

// A fresh directory for one test, removed afterwards unless the test failed (then its path is
// printed, so that the files can be looked at). Its path is absolute and free of links.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Makes a fresh directory for a test (in TMPDIR, else /tmp; on Windows in the temporary
// directory) and returns its path, absolute and free of links, "/" as its separator.
std::string MakeTempDir();

// The whole file; throws std::runtime_error when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes `bytes` as the whole file; throws std::runtime_error when it cannot be written.
void WriteFile(const std::string& path, std::string_view bytes);
// Whether an entry of that name exists (a symbolic link is not followed).
bool Exists(const std::string& path);
// The names in `dir`, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& dir);
// A byte-for-byte snapshot of every file below `dir`, for checking that nothing changed.
std::vector<std::pair<std::string, std::string>> SnapshotTree(const std::string& dir);

}  // namespace brdshufl::test_support
