// Files for the targets that meet their input as a file: one scratch directory per process, on
// a memory file system where there is one, removed when the process ends; and the plain byte
// reads and writes a target makes around the program's own file layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brdshufl::fuzz {

// The directory `name` inside the process's scratch directory, made empty on first use. The
// scratch directory lies under $BRDSHUFL_FUZZ_SCRATCH when that is set, else under /dev/shm
// when that takes a directory, else under $TMPDIR or /tmp. Throws std::runtime_error when it
// cannot be made.
std::string ScratchDir(std::string_view name);

// Writes `bytes` as the whole file `path`. Throws std::runtime_error.
void WriteBytes(const std::string& path, std::string_view bytes);
// The whole file `path`; nullopt when it does not open.
std::optional<std::string> ReadBytes(const std::string& path);

// The regular files below a directory with their bytes, by path relative to it, sorted.
using FileTree = std::vector<std::pair<std::string, std::string>>;

// Every regular file below `dir`.
FileTree ReadTree(const std::string& dir);
// Makes the files below `dir` exactly those of `tree`, whose directories must exist: each is
// written again, every other file is removed, and so is the undo material of a run
// (BRDSHUFL.UND). Throws std::runtime_error.
void RestoreTree(const std::string& dir, const FileTree& tree);

// Makes `dir` the current directory for its lifetime, then goes back to the one before.
// Throws std::runtime_error when `dir` cannot be entered.
class CurrentDirectoryScope {
 public:
  explicit CurrentDirectoryScope(const std::string& dir);
  ~CurrentDirectoryScope();
  CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
  CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

 private:
  std::string previous_;
};

}  // namespace brdshufl::fuzz
