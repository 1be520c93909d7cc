/*
 * Runs the whole program in process on a small generated installation and helps targets judge the
 * result. The constructor writes the installation, runs the preparatory modes and only then takes
 * the snapshot in memory. Damaged changes a copy of such a snapshot, never the disk, so the result
 * has to be written out before Run can meet it. Run works on whatever files the directory holds at
 * that moment and leaves its changes there. The remaining functions interpret a transcript, a tree
 * or a file's bytes.
 */
#include "support/sample_bench.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "driver/program.h"
#include "host/capture_screen.h"
#include "host/keyboard.h"
#include "sample_installation.h"
#include "usertables/user_records.h"

namespace brdshufl::fuzz {

SampleBench::SampleBench(std::string_view name, const std::vector<std::string>& first_modes)
    : dir_(ScratchDir(name)) {
  sample::SampleOptions options;
  options.Seed = 8;
  options.Areas = 12;
  options.Messages = 40;
  options.Users = 3;
  options.Menus = 2;
  const sample::SampleInstallation inst = sample::WriteSampleInstallation(dir_, options);
  quick_dir_ = inst.QuickDir;
  work_dir_ = inst.WorkDir;
  for (const std::string& mode : first_modes) {
    std::string transcript;
    if (Run(mode, transcript) != 0) {
      throw std::runtime_error("the sample installation's " + mode + " failed:\n" + transcript);
    }
  }
  files_ = ReadTree(dir_);
}

int SampleBench::Run(const std::string& mode, std::string& transcript) const {
  // The scope goes back to the former directory on return and also when RunProgram throws.
  CurrentDirectoryScope in_work(work_dir_);
  host::CaptureScreen screen;
  host::ScriptedKeyboard keyboard("");
  HostServices services{screen, keyboard, [this](std::string_view variable) {
                          return variable == "QUICK" ? quick_dir_ : std::string();
                        }};
  const std::vector<std::string> args{mode};
  const int code = RunProgram(args, services);
  transcript = screen.transcript();
  return code;
}

FileTree Damaged(const FileTree& files, std::span<const uint8_t> input) {
  FileTree tree = files;
  std::vector<std::string*> candidates;
  // The pointers refer to strings inside the copy, which stays valid because no entry is added to
  // or removed from the tree afterwards.
  for (auto& [name, bytes] : tree) {
    if (name.starts_with("QBBS/")) candidates.push_back(&bytes);
  }
  // Bytes missing from a short input count as 0, so an empty input picks the first file, offset 0
  // and overwriting with nothing, which leaves the tree unchanged.
  const auto byte_at = [input](size_t i) { return i < input.size() ? input[i] : uint8_t{0}; };
  std::string& file = *candidates[byte_at(0) % candidates.size()];
  // The extra one lets the offset equal the size, which appends. Bytes 5 and 1 give 5 + 256 = 261;
  // in a file of 100 bytes that becomes 261 % 101 = 59.
  const size_t offset = static_cast<size_t>(byte_at(1) | (byte_at(2) << 8)) % (file.size() + 1);
  const std::span<const uint8_t> tail = input.subspan(std::min<size_t>(input.size(), 4));
  const std::string_view bytes(reinterpret_cast<const char*>(tail.data()), tail.size());
  switch (byte_at(3) % 3) {
    case 0:
      // Overwriting may lengthen the file but never shortens it: 5 bytes at offset 8 of a 10-byte
      // file make it 13 long. The resize must precede the copy, which does not grow the string.
      file.resize(std::max(file.size(), offset + bytes.size()));
      std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
      break;
    case 1:
      file.insert(offset, bytes);
      break;
    default:
      file.resize(offset);
      file += bytes;
      break;
  }
  return tree;
}

bool ShowsRuntimeError(int code, std::string_view transcript) {
  char report[32];
  // Padded to three digits, so code 3 is sought as "Runtime error 003 at ". The longest int still
  // fits the buffer.
  std::snprintf(report, sizeof report, "Runtime error %03d at ", code);
  return transcript.find(report) != std::string_view::npos;
}

std::string Upper(std::string_view path) {
  std::string upper(path);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// If several paths differ only in case, the first in tree order is returned. The pointer is into
// the tree and lasts only as long as that entry.
const std::string* FindFile(const FileTree& tree, std::string_view path) {
  const std::string wanted = Upper(path);
  for (const auto& [name, bytes] : tree) {
    if (Upper(name) == wanted) return &bytes;
  }
  return nullptr;
}

std::optional<size_t> SizeAfterImport(std::string_view path, size_t size) {
  const std::string upper = Upper(path);
  // Rounds down to whole records: two and a half records shrink to two.
  if (upper.ends_with("/COMBINED.BBS")) return size - size % CombinedRecord::kSize;
  if (upper.ends_with("/LASTREAD.BBS")) return size - size % LastReadRecord::kSize;
  if (upper.ends_with("/MSGHDR.BBS") || upper.ends_with("/QUICKCFG.DAT") ||
      upper.ends_with(".MNU")) {
    return size;
  }
  return std::nullopt;
}

std::vector<AreaConfigRecord> AreaRecords(std::string_view bytes) {
  std::vector<AreaConfigRecord> records(bytes.size() / AreaConfigRecord::kSize);
  for (size_t i = 0; i < records.size(); ++i) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * AreaConfigRecord::kSize),
                AreaConfigRecord::kSize, records[i].Bytes.begin());
  }
  return records;
}

}  // namespace brdshufl::fuzz
