/*
 * Provides the scratch directory of the process and the file access around it. ScratchDir creates
 * named directories below one root, which is made on first use and removed by an exit handler.
 * ReadTree and RestoreTree are a pair: the relative names that one records are joined to the
 * directory again by the other. CurrentDirectoryScope changes a setting shared by all threads, so
 * scopes must nest and not overlap between threads.
 */
#include "support/scratch.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace brdshufl::fuzz {
namespace {

namespace fs = std::filesystem;

std::string MakeProcessDir() {
  std::string base;
  // A variable that is set but empty counts as unset, here and for TMPDIR.
  if (const char* chosen = std::getenv("BRDSHUFL_FUZZ_SCRATCH"); chosen != nullptr && *chosen) {
    base = chosen;
  } else if (::access("/dev/shm", W_OK | X_OK) == 0) {
    base = "/dev/shm";
  } else if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
    base = tmp;
  } else {
    base = "/tmp";
  }
  std::string pattern = base + "/brdshufl-fuzz-XXXXXX";
  // mkdtemp replaces the X characters in place, so the pattern holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch directory in " + base);
  }
  return fs::canonical(pattern).string();
}

// Held for the whole process and removed at its exit.
const std::string& ProcessDir() {
  // The string is deliberately never deleted: the exit handler calls ProcessDir again, and a
  // static string object could raise questions of destruction order.
  static const std::string* const dir = [] {
    const auto* made = new std::string(MakeProcessDir());
    std::atexit([] {
      // The overload with an error code reports a failed removal without throwing, as an exception
      // leaving an exit handler would terminate the process.
      std::error_code ignored;
      fs::remove_all(ProcessDir(), ignored);
    });
    return made;
  }();
  return *dir;
}

}  // namespace

std::string ScratchDir(std::string_view name) {
  const std::string dir = ProcessDir() + "/" + std::string(name);
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw std::runtime_error("cannot make " + dir + ": " + error.message());
  return dir;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  size_t done = 0;
  // One write may take only part of the bytes, so the loop continues from what was done. An
  // interrupted call is repeated; a result of 0 counts as failure, which rules out an endless
  // loop.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + path);
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at the close.
  if (::close(fd) != 0) throw std::runtime_error("cannot close " + path);
}

std::optional<std::string> ReadBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

FileTree ReadTree(const std::string& dir) {
  FileTree tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::optional<std::string> bytes = ReadBytes(entry.path().string());
    if (!bytes) throw std::runtime_error("cannot read " + entry.path().string());
    tree.emplace_back(fs::relative(entry.path(), dir).string(), std::move(*bytes));
  }
  // Directory order is unspecified; sorting keeps an index into the tree, such as the one Damaged
  // computes, on the same file.
  std::sort(tree.begin(), tree.end());
  return tree;
}

void RestoreTree(const std::string& dir, const FileTree& tree) {
  std::set<std::string> wanted;
  for (const auto& [name, bytes] : tree) wanted.insert(name);
  // Paths are collected first because removing entries during the iteration could upset it. A path
  // already gone with its parent directory is no error for remove_all.
  std::vector<fs::path> extra;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string relative = fs::relative(entry.path(), dir).string();
    // The undo material of a run goes whole, directory and all.
    const bool material =
        entry.path().filename().string().find("BRDSHUFL.UND") != std::string::npos;
    if (material || (!entry.is_directory() && !wanted.contains(relative))) {
      extra.push_back(entry.path());
    }
  }
  for (const fs::path& path : extra) fs::remove_all(path);
  for (const auto& [name, bytes] : tree) WriteBytes(dir + "/" + name, bytes);
}

CurrentDirectoryScope::CurrentDirectoryScope(const std::string& dir)
    : previous_(fs::current_path().string()) {
  // If this throws, the destructor does not run, which is right because the directory has not
  // changed.
  if (::chdir(dir.c_str()) != 0) throw std::runtime_error("cannot enter " + dir);
}

CurrentDirectoryScope::~CurrentDirectoryScope() {
  // A destructor should not throw, and carrying on in the wrong directory would send relative
  // paths to other files, so the process ends.
  if (::chdir(previous_.c_str()) != 0) std::abort();
}

}  // namespace brdshufl::fuzz
