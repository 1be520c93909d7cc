/*
 * Builds a sample installation on disk, runs the program under test on it and reduces the
 * resulting tree to values that tests can compare. A SampleCase generates the tree in its
 * constructor and keeps a copy at once, so Restore can follow any run. After a run, Files,
 * Material and TemporaryFiles read the live tree afresh on each call, and nothing is cached
 * between them. Times pass through KeptTime and names through IsTemporaryName, so snapshots follow
 * the same rules throughout.
 */
#include "support/undo_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace brdshufl::e2e {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7F can give.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Matching ignores case: "LASTREAD.TMP" must be the whole name, while ".brdshufl-" may stand
// anywhere in it.
bool IsTemporaryName(const std::string& name) {
  const std::string lower = Lower(name);
  return lower.find(".brdshufl-") != std::string::npos || lower == "lastread.tmp";
}

// A modification time in nanoseconds as the program under test keeps it: Windows keeps times in
// units of 100 ns, so for the Windows program the rest is dropped.
int64_t KeptTime(const timespec& time) {
  const int64_t ns = time.tv_sec * 1000000000LL + time.tv_nsec;
  // For the Windows program 1123456789 becomes 1123456700.
  return RunsWindowsProgram() ? ns - ns % 100 : ns;
}

// Replaces `to` completely, so files that exist only there are gone afterwards. All copying ends
// before the first time is set; otherwise creating files in a directory would change its time
// again.
void CopyTree(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // fs::copy gives the copies new times: the ones of the files as they were are kept.
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / fs::relative(entry.path(), from);
    struct stat info {};
    // Links are left out, so a copied link keeps the time of its creation.
    if (::lstat(entry.path().c_str(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
}

}  // namespace

void PrintTo(const FileFacts& facts, std::ostream* os) {
  *os << "mode " << std::oct << facts.mode << std::dec << " mtime " << facts.mtime_ns << " ("
      << facts.bytes.size() << " bytes)";
}

// std::oct stays set on a stream, so std::dec must come back before the size and time.
void PrintTo(const EntryFacts& facts, std::ostream* os) {
  *os << "mode " << std::oct << facts.mode << std::dec << " size " << facts.size << " mtime "
      << facts.mtime_ns;
}

TreeFacts EveryEntry(const std::string& dir) {
  TreeFacts facts;
  // Uses lstat, so a link is recorded as itself with its target path as bytes. An entry whose
  // lstat fails gets no record at all.
  const auto add = [&facts](const fs::path& path, const std::string& name) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return;
    EntryFacts& entry = facts[name];
    entry.mode = RunsWindowsProgram() ? info.st_mode & S_IFMT : info.st_mode;
    entry.size = info.st_size;
    entry.mtime_ns = KeptTime(info.st_mtim);
    if (S_ISREG(info.st_mode)) entry.bytes = ReadFile(path.string());
    if (S_ISLNK(info.st_mode)) entry.bytes = fs::read_symlink(path).string();
  };
  // The iterator below does not yield `dir` itself.
  add(dir, ".");
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (IsWindowsLockFile(entry.path().string())) continue;
    add(entry.path(), fs::relative(entry.path(), dir).string());
  }
  return facts;
}

std::map<std::string, std::string> BytesOf(const InstallationFiles& files) {
  std::map<std::string, std::string> bytes;
  for (const auto& [name, facts] : files) bytes[name] = facts.bytes;
  return bytes;
}

const char* MaterialName(MaterialState state) {
  switch (state) {
    case MaterialState::kNone:
      return "none";
    case MaterialState::kUnarmed:
      return "unarmed";
    case MaterialState::kArmed:
      return "armed";
    case MaterialState::kComplete:
      return "complete";
    case MaterialState::kUndoStarted:
      return "undo started";
  }
  return "?";
}

SampleCase::SampleCase(const TempDir& dir, const std::vector<std::string>& sample_args)
    : root_(dir / "inst"), kept_(dir / "kept") {
  std::vector<std::string> args = {"--dir", root_};
  args.insert(args.end(), sample_args.begin(), sample_args.end());
  const RunResult made = RunProgram(SampleToolPath(), args, {});
  if (made.exit_code != 0) throw std::runtime_error("sample tool: " + made.out + made.err);
  Keep();
}

RunResult SampleCase::Run(const std::vector<std::string>& args,
                          std::vector<std::pair<std::string, std::string>> env) const {
  // QUICK goes in front, so a QUICK in the caller's `env` comes later in the list.
  env.insert(env.begin(), {"QUICK", quick()});
  RunOptions options;
  options.cwd = work();
  options.env = std::move(env);
  return RunBrdshufl(args, options);
}

void SampleCase::Restore() const { CopyTree(kept_, root_); }

void SampleCase::Keep() { CopyTree(root_, kept_); }

InstallationFiles SampleCase::Files() const {
  InstallationFiles files;
  for (const auto& entry : fs::recursive_directory_iterator(quick())) {
    const std::string relative = fs::relative(entry.path(), quick()).string();
    // The BRDSHUFL.UND test looks at the whole relative path and so drops everything beneath that
    // directory, also when it was renamed to ".BRDSHUFL.UND.brdshufl-drop". MSGCFG.OLD is skipped
    // only at the top of the tree.
    if (!entry.is_regular_file() || relative.find("BRDSHUFL.UND") != std::string::npos ||
        IsTemporaryName(entry.path().filename().string()) || Lower(relative) == "msgcfg.old" ||
        IsWindowsLockFile(relative)) {
      continue;
    }
    struct stat info {};
    ::stat(entry.path().c_str(), &info);
    // Windows keeps no Linux modes: for the Windows program only the bytes and times count.
    files[relative] = {ReadFile(entry.path().string()),
                       RunsWindowsProgram() ? 0 : info.st_mode & 07777, KeptTime(info.st_mtim)};
  }
  return files;
}

MaterialState SampleCase::Material() const {
  const std::string dir = quick() + "/BRDSHUFL.UND";
  if (!Exists(dir)) return MaterialState::kNone;
  if (!Exists(dir + "/JOURNAL")) return MaterialState::kUnarmed;
  const std::string journal = ReadFile(dir + "/JOURNAL");
  // Tested before "complete", so a journal holding both lines counts as undo started. The leading
  // newline means a match must start a line after the first.
  if (journal.find("\nundo ") != std::string::npos) return MaterialState::kUndoStarted;
  if (journal.find("\ncomplete ") != std::string::npos) return MaterialState::kComplete;
  return MaterialState::kArmed;
}

void SampleCase::DropWindowsMaterialLeftovers() const {
  if (!RunsWindowsProgram()) return;
  const std::string material = quick() + "/BRDSHUFL.UND";
  // Only an empty directory without a JOURNAL is removed; material with any content stays for the
  // test to see.
  if (Material() == MaterialState::kUnarmed && ListDir(material).empty()) fs::remove(material);
  fs::remove_all(quick() + "/.BRDSHUFL.UND.brdshufl-drop");
}

std::vector<std::string> SampleCase::TemporaryFiles() const {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    if (IsTemporaryName(entry.path().filename().string())) found.push_back(entry.path().string());
  }
  return found;
}

std::string SweepSkipReason() {
#ifdef BRDSHUFL_SANITIZED
  return "the sweeps run in the default build only";
#else
  if (SampleToolPath().empty()) return "no sample tool";
  if (FullCompressIsWrapped()) return "too many runs for a wrapped program";
  return {};
#endif
}

const std::vector<std::string>& SweepSampleArgs() {
  static const std::vector<std::string> args = {"--seed",  "7", "--areas", "14", "--messages", "40",
                                                "--users", "4", "--menus", "2"};
  return args;
}

// Takes the highest operation number rather than the number of lines: "brdshufl: op 3" and
// "brdshufl: op 12" give 12, in either order. Without such a line the result is 0.
uint64_t CountedOperations(const std::string& err) {
  uint64_t count = 0;
  constexpr std::string_view kPrefix = "brdshufl: op ";
  for (const std::string& line : Lines(err)) {
    if (!line.starts_with(kPrefix)) continue;
    count = std::max<uint64_t>(count, std::strtoull(line.c_str() + kPrefix.size(), nullptr, 10));
  }
  return count;
}

}  // namespace brdshufl::e2e
