/*
 * Makes scratch directories with mkdtemp and looks names up with lstat.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "common/scratch.h"

namespace brdshufl::test_support {

std::string MakeTempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/brdshufl-test-XXXXXX";
  // mkdtemp replaces the six X in place, so `pattern` then holds the name made.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  char real[PATH_MAX];
  std::string path = ::realpath(pattern.c_str(), real) != nullptr ? real : pattern;
  ::chmod(path.c_str(), 0755);
  return path;
}

bool Exists(const std::string& path) {
  struct stat info {};
  // A dangling link therefore exists.
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace brdshufl::test_support
