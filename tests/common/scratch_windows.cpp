/*
 * Makes scratch directories under random names and looks names up through std::filesystem.
 */
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#include "common/scratch.h"

namespace brdshufl::test_support {

std::string MakeTempDir() {
  namespace fs = std::filesystem;
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path base = fs::canonical(fs::temp_directory_path());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path dir = base / ("brdshufl-test-" + std::to_string(random() % 1'000'000'000));
    std::error_code error;
    // A name already taken gives false without an error, so the loop draws another; any other
    // failure also uses up an attempt.
    if (fs::create_directory(dir, error)) return dir.generic_string();
  }
  throw std::runtime_error("cannot make a temporary directory");
}

bool Exists(const std::string& path) {
  std::error_code error;
  // A status that cannot be determined counts as not existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace brdshufl::test_support
