// A power cut at any point of a /C or a /U loses nothing. The run is recorded through the file
// layer's watcher: the tree at the start of every file operation and before every flush, and
// what each flush made durable. From the recording, crash states are built as a power cut could
// leave them: the changes to a directory since it was last flushed each kept or lost, the bytes
// of a file since its last flush kept, lost or torn at 4 KiB. On each state of a bounded, seeded
// sample /L must work, and the installation must be wholly as before or wholly as after the
// import: at once, or, where /L says an import was interrupted, once /U has run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver/program.h"
#include "host/capture_screen.h"
#include "host/file_seam.h"
#include "host/keyboard.h"
#include "support/area_order.h"
#include "support/undo_state.h"

namespace brdshufl::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAsBefore = "The Installation Is As It Was Before The Import";
constexpr const char* kInterrupted = "An Import Was Interrupted";
constexpr size_t kBlock = 4096;
// Each state costs a /L and often a /U: fewer where a sanitizer slows every run.
#ifdef BRDSHUFL_SANITIZED
constexpr size_t kSamplesOfCompress = 100;
constexpr size_t kSamplesOfUndo = 50;
#else
constexpr size_t kSamplesOfCompress = 200;
constexpr size_t kSamplesOfUndo = 100;
#endif
constexpr uint32_t kSeed = 20270102;

using Bytes = std::shared_ptr<const std::string>;
using Entries = std::map<std::string, ino_t>;

// A file or directory as the recording saw it.
struct Node {
  bool dir = false;
  Entries entries;  // a directory's
  Bytes bytes;      // a file's
  mode_t mode = 0;
  timespec mtime{};
};
using Tree = std::map<ino_t, Node>;  // every node below the root, the root's included

// One point of the run where a power cut may come: the tree as the program had made it, and,
// for each node flushed since the start, the point whose tree the disk holds of it (a
// directory's entries, a file's bytes).
struct Point {
  Tree tree;
  std::map<ino_t, size_t> durable;
};

class Recorder : public host::FileObserver {
 public:
  explicit Recorder(std::string root) : root_(std::move(root)) {
    Record();
    for (const auto& [inode, node] : points_[0].tree) durable_[inode] = 0;
    points_[0].durable = durable_;
  }
  ~Recorder() override {
    for (const auto& [inode, fd] : held_) ::close(fd);
  }

  void OperationBegins(std::string_view, std::string_view) override { Record(); }
  void Flushing(std::string_view path) override {
    Record();
    struct stat info {};
    if (::stat(std::string(path).c_str(), &info) == 0) durable_[info.st_ino] = points_.size() - 1;
  }

  const std::vector<Point>& points() const { return points_; }
  ino_t root_inode() const { return root_inode_; }

 private:
  void Record() {
    Point point;
    point.tree = Take();
    point.durable = durable_;
    points_.push_back(std::move(point));
  }

  Tree Take() {
    Tree tree;
    struct stat info {};
    ::lstat(root_.c_str(), &info);
    root_inode_ = info.st_ino;
    Visit(root_, info, tree);
    return tree;
  }

  void Visit(const std::string& path, const struct stat& info, Tree& tree) {
    Hold(path, info.st_ino);
    Node& node = tree[info.st_ino];
    node.mode = info.st_mode;
    node.mtime = info.st_mtim;
    if (S_ISDIR(info.st_mode)) {
      node.dir = true;
      for (const auto& entry : fs::directory_iterator(path)) {
        struct stat child {};
        if (::lstat(entry.path().c_str(), &child) != 0) continue;
        node.entries[entry.path().filename().string()] = child.st_ino;
        Visit(entry.path().string(), child, tree);
      }
      return;
    }
    std::string bytes = ReadFile(path);
    const Bytes& last = last_bytes_[info.st_ino];
    if (!last || *last != bytes) last_bytes_[info.st_ino] = std::make_shared<std::string>(bytes);
    node.bytes = last_bytes_[info.st_ino];
  }

  // An inode seen stays open until the recording ends, so that the file system hands out no
  // number twice while the run is recorded.
  void Hold(const std::string& path, ino_t inode) {
    if (held_.contains(inode)) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) held_[inode] = fd;
  }

  std::string root_;
  ino_t root_inode_ = 0;
  std::vector<Point> points_;
  std::map<ino_t, size_t> durable_;
  std::map<ino_t, int> held_;
  std::map<ino_t, Bytes> last_bytes_;
};

// The state a power cut at point `at` leaves, when `lose_all` every change not flushed, else
// each change as `random` picks.
class CrashState {
 public:
  CrashState(const Recorder& recorder, size_t at, bool lose_all, std::mt19937& random)
      : points_(recorder.points()), at_(at), lose_all_(lose_all), random_(random) {
    Build(recorder.root_inode());
  }

  // Writes the state as the tree `root` (which must not exist).
  void WriteTo(const std::string& root) const {
    std::map<ino_t, std::string> written;
    Write(root_inode_, root, written);
  }

 private:
  // The last node known of `inode` at or before the point.
  const Node* Latest(ino_t inode, size_t at) const {
    for (size_t i = at + 1; i-- > 0;) {
      const auto found = points_[i].tree.find(inode);
      if (found != points_[i].tree.end()) return &found->second;
    }
    return nullptr;
  }

  bool Keep() { return !lose_all_ && std::bernoulli_distribution(0.5)(random_); }

  void Build(ino_t root) {
    root_inode_ = root;
    std::vector<ino_t> pending = {root};
    while (!pending.empty()) {
      const ino_t inode = pending.back();
      pending.pop_back();
      if (entries_.contains(inode) || bytes_.contains(inode)) continue;
      const Node* node = Latest(inode, at_);
      if (node == nullptr) continue;
      if (node->dir) {
        entries_[inode] = EntriesOf(inode);
        for (const auto& [name, child] : entries_[inode]) pending.push_back(child);
      } else {
        bytes_[inode] = BytesOf(inode, *node);
      }
      nodes_[inode] = node;
    }
  }

  // The entries the disk holds as flushed, then each change since, from one point to the next,
  // kept or lost.
  Entries EntriesOf(ino_t dir) {
    const auto durable = points_[at_].durable.find(dir);
    size_t from = 0;
    Entries entries;
    if (durable != points_[at_].durable.end()) {
      from = durable->second;
      entries = EntriesAt(dir, from);
    } else {
      while (from < at_ && !points_[from].tree.contains(dir)) ++from;
    }
    for (size_t i = from; i < at_; ++i) {
      const Entries& old_entries = EntriesAt(dir, i);
      const Entries& new_entries = EntriesAt(dir, i + 1);
      if (old_entries == new_entries || !Keep()) continue;
      for (const auto& [name, inode] : old_entries) {
        if (!new_entries.contains(name)) entries.erase(name);
      }
      for (const auto& [name, inode] : new_entries) entries[name] = inode;
    }
    return entries;
  }

  const Entries& EntriesAt(ino_t dir, size_t at) const {
    static const Entries kNone;
    const auto found = points_[at].tree.find(dir);
    return found == points_[at].tree.end() ? kNone : found->second.entries;
  }

  // The bytes as last flushed (none for a file never flushed), as written last, or torn: each
  // block of 4 KiB from either, and the length of either.
  std::string BytesOf(ino_t inode, const Node& latest) {
    const auto durable = points_[at_].durable.find(inode);
    std::string old_bytes;
    if (durable != points_[at_].durable.end()) {
      if (const Node* flushed = Latest(inode, durable->second); flushed != nullptr) {
        old_bytes = *flushed->bytes;
      }
    }
    const std::string& new_bytes = *latest.bytes;
    if (old_bytes == new_bytes || lose_all_) return old_bytes;
    switch (std::uniform_int_distribution<int>(0, 2)(random_)) {
      case 0:
        return old_bytes;
      case 1:
        return new_bytes;
      default:
        break;
    }
    std::string torn(Keep() ? new_bytes.size() : old_bytes.size(), '\0');
    for (size_t block = 0; block < torn.size(); block += kBlock) {
      const std::string& from = Keep() ? new_bytes : old_bytes;
      if (block < from.size()) {
        from.copy(torn.data() + block, std::min(kBlock, std::min(from.size(), torn.size()) - block),
                  block);
      }
    }
    return torn;
  }

  void Write(ino_t inode, const std::string& path, std::map<ino_t, std::string>& written) const {
    const Node& node = *nodes_.at(inode);
    if (node.dir) {
      fs::create_directory(path);
      for (const auto& [name, child] : entries_.at(inode)) {
        if (nodes_.contains(child)) Write(child, path + "/" + name, written);
      }
      ::chmod(path.c_str(), node.mode & 07777);
      return;
    }
    if (const auto first = written.find(inode); first != written.end()) {
      fs::create_hard_link(first->second, path);
      return;
    }
    WriteFile(path, bytes_.at(inode));
    ::chmod(path.c_str(), node.mode & 07777);
    const timespec times[2] = {node.mtime, node.mtime};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    written[inode] = path;
  }

  const std::vector<Point>& points_;
  size_t at_;
  bool lose_all_;
  std::mt19937& random_;
  ino_t root_inode_ = 0;
  std::map<ino_t, const Node*> nodes_;
  std::map<ino_t, Entries> entries_;
  std::map<ino_t, std::string> bytes_;
};

class CrashStates : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SampleToolPath().empty()) GTEST_SKIP() << "no sample tool";
    inst_.emplace(dir_, SweepSampleArgs());
    before_ = BytesOf(inst_->Files());
  }

  // Runs the program in this process on the installation, as the recorder watches.
  std::unique_ptr<Recorder> Record(const std::vector<std::string>& args) {
    auto recorder = std::make_unique<Recorder>(inst_->root());
    const fs::path cwd = fs::current_path();
    fs::current_path(inst_->work());
    host::CaptureScreen screen;
    host::ScriptedKeyboard keyboard{""};
    const std::string quick = inst_->quick();
    HostServices services{screen, keyboard, [&quick](std::string_view name) {
                            return name == "QUICK" ? quick : std::string();
                          }};
    host::SetFaultPlan({});
    host::SetFileObserver(recorder.get());
    const int code = RunProgram(args, services);
    host::SetFileObserver(nullptr);
    fs::current_path(cwd);
    EXPECT_EQ(code, 0) << args[0];
    return recorder;
  }

  // Builds `samples` crash states of the recorded run and checks each.
  void CheckSample(const Recorder& recorder, size_t samples, const std::string& what) {
    std::mt19937 random(kSeed + static_cast<uint32_t>(samples));
    const size_t points = recorder.points().size();
    size_t interrupted = 0;
    for (size_t i = 0; i < samples && !HasFailure(); ++i) {
      const size_t at = std::uniform_int_distribution<size_t>(1, points - 1)(random);
      const bool lose_all = i % 4 == 0;
      const CrashState state(recorder, at, lose_all, random);
      fs::remove_all(inst_->root());
      state.WriteTo(inst_->root());
      const std::string where = what + " cut at point " + std::to_string(at) + " of " +
                                std::to_string(points) + (lose_all ? ", all unflushed lost" : "");
      if (CheckState(where)) ++interrupted;
    }
    std::printf("crash states of %s: %zu, %zu of them an interrupted import\n", what.c_str(),
                samples, interrupted);
  }

  // /L works; the installation is as before or as after, or /L says the import was interrupted
  // and /U puts it back. True for the latter.
  bool CheckState(const std::string& where) {
    const RunResult listing = inst_->Run({"/L"});
    EXPECT_EQ(listing.exit_code, 0) << where << "\n" << listing.out;
    const bool interrupted = ScreenHasLine(listing.out, kInterrupted);
    if (interrupted) {
      const RunResult undo = inst_->Run({"/U"});
      EXPECT_EQ(undo.exit_code, 0) << where << "\n" << undo.out;
      EXPECT_TRUE(ScreenHasLine(undo.out, kAsBefore)) << where << "\n" << undo.out;
      EXPECT_EQ(BytesOf(inst_->Files()), before_) << where;
      EXPECT_EQ(inst_->Material(), MaterialState::kNone) << where;
    } else {
      const auto now = BytesOf(inst_->Files());
      EXPECT_TRUE(now == before_ || now == after_) << where << ": neither as before nor as after\n"
                                                   << listing.out;
    }
    return interrupted;
  }

  TempDir dir_;
  std::optional<SampleCase> inst_;
  std::map<std::string, std::string> before_;
  std::map<std::string, std::string> after_;
};

TEST_F(CrashStates, PowerCutInACompressOrAnUndoLosesNothing) {
  BRDSHUFL_SKIP_FOR_WINDOWS(
      "the crash states are recorded from the Linux file layer in this process; a power cut on "
      "Windows rests on NTFS, which wine cannot show");
  const auto start = std::chrono::steady_clock::now();
  const std::unique_ptr<Recorder> compress = Record({"/C"});
  after_ = BytesOf(inst_->Files());
  ASSERT_NE(after_, before_);
  const std::unique_ptr<Recorder> undo = Record({"/U"});
  ASSERT_EQ(BytesOf(inst_->Files()), before_);

  CheckSample(*compress, kSamplesOfCompress, "/C");
  CheckSample(*undo, kSamplesOfUndo, "/U");
  std::printf("crash states checked in %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace
}  // namespace brdshufl::e2e
