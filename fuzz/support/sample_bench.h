// A small sample installation for the targets that run the whole program on it, in process:
// written once per process into the scratch directory, its files kept in memory so that each
// input starts from them again.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/area_config.h"
#include "support/scratch.h"

namespace brdshufl::fuzz {

class SampleBench {
 public:
  // Writes the installation (12 areas, 40 messages, 3 users, 2 menus) into the scratch
  // directory `name`, then runs the program there once with each of `first_modes` (an export,
  // say); `files` is the installation after them. Throws std::runtime_error when a run ends
  // with an exit code other than 0.
  SampleBench(std::string_view name, const std::vector<std::string>& first_modes);

  // Runs the program with the single argument `mode` in the work directory, with QUICK set to
  // the QuickBBS directory, no other variable and no key to read. Returns the exit code and
  // sets `transcript` to everything it wrote on the screen.
  int Run(const std::string& mode, std::string& transcript) const;

  const std::string& dir() const { return dir_; }
  const FileTree& files() const { return files_; }

 private:
  std::string dir_;
  std::string quick_dir_;
  std::string work_dir_;
  FileTree files_;
};

// The last line of a completed import, the last of its closing lines.
inline constexpr std::string_view kImportCompleted = "\nRun BRDSHUFL /U To Take This Import Back\n";

// `files` with `input` written into one of the installation's files: byte 0 picks the file
// (among those below QBBS/, in their order), bytes 1 and 2 give the offset (little endian, taken
// modulo the file's size plus one), byte 3 whether the bytes from byte 4 on overwrite the file
// there, are inserted there, or replace the rest of the file.
FileTree Damaged(const FileTree& files, std::span<const uint8_t> input);

// Whether `transcript`, of a run that ended with exit code `code`, shows its "Runtime error NNN
// at " line for that code.
bool ShowsRuntimeError(int code, std::string_view transcript);

// `path` in upper case (ASCII).
std::string Upper(std::string_view path);
// The file of `tree` whose path equals `path` ignoring letter case, or nullptr.
const std::string* FindFile(const FileTree& tree, std::string_view path);
// The size that a completed import leaves the installation file `path` of `size` bytes at, for
// the files it renumbers in place or copies record by record (the user tables keep only their
// whole records); nullopt for the others.
std::optional<size_t> SizeAfterImport(std::string_view path, size_t size);
// The whole records of a file of area records.
std::vector<AreaConfigRecord> AreaRecords(std::string_view bytes);

}  // namespace brdshufl::fuzz
