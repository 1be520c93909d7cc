/*
 * Builds the bytes and text an area-order test expects and compares them with what a run left
 * behind. Expected area files are cut and joined as whole fixed-size records, with the first byte
 * of a record deciding whether it is named. Screen checks split the output into lines and match
 * them exactly. The tree helpers work as a set: a copy taken before a run can be compared with a
 * later one or written back, and all leave undo material out.
 */
#include "support/area_order.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace brdshufl::e2e {

std::string DosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> DosLines(std::string_view text) {
  std::vector<std::string> lines = Lines(text);
  for (auto& line : lines) {
    // One CR at most is dropped per line, so a doubled CR still shows up as a difference.
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return lines;
}

std::vector<std::string> NumberedNames(const std::vector<int>& empty_boards) {
  std::vector<std::string> names;
  for (int board = 1; board <= kBoardSlots; ++board)
    names.push_back("Area " + std::to_string(board));
  // Boards count from 1 and the vector from 0: board 200 clears names[199]. Numbers must lie in 1
  // to kBoardSlots, as the index is unchecked.
  for (const int board : empty_boards) names[static_cast<size_t>(board - 1)].clear();
  return names;
}

std::string RecordOf(std::string_view file, size_t index) {
  const size_t at = index * AreaConfigRecord::kSize;
  // Without this check substr would quietly return a shortened record when the file ends inside
  // it.
  if (at + AreaConfigRecord::kSize > file.size()) throw std::out_of_range("no such record");
  return std::string(file.substr(at, AreaConfigRecord::kSize));
}

std::string RebuiltAreaFile(std::string_view old_file, const std::vector<size_t>& order) {
  std::string bytes;
  for (const size_t index : order) bytes += RecordOf(old_file, index);
  // The filler comes from the last slot of the old file, so that file must hold all kBoardSlots
  // records even when `order` fills every slot; otherwise RecordOf throws.
  std::string blank = RecordOf(old_file, kBoardSlots - 1);
  blank[0] = '\0';
  // With three indexes in `order`, slots 3 to 199 receive 197 blanks.
  for (size_t slot = order.size(); slot < kBoardSlots; ++slot) bytes += blank;
  return bytes;
}

std::vector<size_t> NamedRecords(std::string_view file) {
  std::vector<size_t> named;
  // The division rounds down, so a partial record at the end is ignored.
  for (size_t i = 0; i < file.size() / AreaConfigRecord::kSize; ++i) {
    if (file[i * AreaConfigRecord::kSize] != '\0') named.push_back(i);
  }
  return named;
}

::testing::AssertionResult ScreenHasLine(const std::string& out, const std::string& line) {
  for (const auto& shown : Lines(out)) {
    if (shown == line) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no screen line \"" << line << "\" in:\n" << out;
}

::testing::AssertionResult ScreenHasLines(const std::string& out,
                                          const std::vector<std::string>& lines) {
  const std::vector<std::string> shown = Lines(out);
  if (std::search(shown.begin(), shown.end(), lines.begin(), lines.end()) != shown.end()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "no lines \"" << ::testing::PrintToString(lines) << "\" one after the other in:\n"
         << out;
}

std::vector<std::string> LeftoverTemporaryFiles(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".brdshufl-") != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

bool IsUndoMaterial(const std::string& relative) {
  // A match anywhere in the path counts, so files inside a directory of that name are undo
  // material too.
  return relative.find("BRDSHUFL.UND") != std::string::npos;
}

TreeCopy CopyTree(const std::string& dir) {
  TreeCopy copy;
  for (auto& [path, bytes] : SnapshotTree(dir)) {
    std::string relative = std::filesystem::relative(path, dir).string();
    if (!IsUndoMaterial(relative)) copy.emplace_back(std::move(relative), std::move(bytes));
  }
  return copy;
}

void RestoreTree(const std::string& dir, const TreeCopy& copy) {
  // Paths are gathered first and deleted afterwards, so that the directory walk does not run over
  // entries that are vanishing.
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> material;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (IsUndoMaterial(entry.path().filename().string())) {
      material.push_back(entry.path());
    } else if (!entry.is_directory()) {
      files.push_back(entry.path());
    }
  }
  // Files inside an undo directory are also in `files`; once remove_all has taken them, remove
  // finds nothing and just returns false.
  for (const auto& path : material) std::filesystem::remove_all(path);
  for (const auto& file : files) std::filesystem::remove(file);
  for (const auto& [relative, bytes] : copy) {
    const std::filesystem::path path = std::filesystem::path(dir) / relative;
    std::filesystem::create_directories(path.parent_path());
    WriteFile(path.string(), bytes);
  }
}

std::vector<std::string> DifferingFiles(const TreeCopy& before, const TreeCopy& after) {
  std::vector<std::string> differing;
  for (const auto& file : before) {
    const auto found = std::find_if(after.begin(), after.end(),
                                    [&](const auto& other) { return other.first == file.first; });
    if (found == after.end() || found->second != file.second) differing.push_back(file.first);
  }
  // The first pass reported changed and missing files, so this one adds only new names. Before
  // {A=1, B=2} and after {B=3, C=4} give A, B, C.
  for (const auto& file : after) {
    if (std::none_of(before.begin(), before.end(),
                     [&](const auto& other) { return other.first == file.first; })) {
      differing.push_back(file.first);
    }
  }
  return differing;
}

FileIdentity IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes
  // 0644.
  return {info.st_ino, static_cast<mode_t>(info.st_mode & 07777)};
}

RunOptions WithEnv(std::vector<std::pair<std::string, std::string>> env) {
  RunOptions options;
  options.env = std::move(env);
  return options;
}

}  // namespace brdshufl::e2e
