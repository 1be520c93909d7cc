// A compress and its undo run whole in this process, on the host's own file system: the undo
// material's originals, the put-back, the room check and a break through the fault seam. The
// same tests run on every system the program is built for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/scratch.h"
#include "fixtures/in_process_run.h"
#include "host/capture_screen.h"
#include "host/disk.h"
#include "host/file_seam.h"
#include "util/checksum.h"

namespace brdshufl {
namespace {

namespace fs = std::filesystem;

// The files of an installation by name, each with the checksum of its bytes.
using Snapshot = std::vector<std::pair<std::string, uint64_t>>;

// An installation of three slots, the second empty, so that a compress moves the third area to
// board 2 and rewrites MSGCFG.DAT; the QuickBBS directory is also the start directory.
class UndoRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    fs::current_path(dir_);
    test_support::WriteSmallInstallation(dir_, {"Alpha", "", "Gamma"}, "; echomail areas\r\n");
    env_["QUICK"] = dir_;
    before_ = Installation();
    identities_ = Identities();
  }

  void TearDown() override {
    host::SetFaultPlan({});
    fs::current_path(saved_cwd_);
  }

  // Runs the program with `mode`; with `plan`, through the fault seam as BRDSHUFL_FAULT would.
  int Run(const std::string& mode, host::FaultPlan plan = {}) {
    host::SetFaultPlan(std::move(plan));
    screen_ = host::CaptureScreen();
    const int code = test_support::RunInProcess(mode, env_, screen_);
    host::SetFaultPlan({});
    return code;
  }

  // The files of the installation, byte for byte: those that were there before the first run
  // (the export's own files, which the undo leaves, are not among them).
  Snapshot Installation() const {
    Snapshot files;
    for (const char* name :
         {"QUICKCFG.DAT", "MSGCFG.DAT", "MSGHDR.BBS", "AREAS.BBS", "COMBINED.BBS"}) {
      files.emplace_back(name, util::ChecksumOf(test_support::ReadFile(dir_ + "/" + name)));
    }
    return files;
  }

  bool HasMaterial() const { return test_support::Exists(dir_ + "/BRDSHUFL.UND"); }

  // The file identities (device and inode) of the installation's files now.
  std::vector<std::pair<uint64_t, uint64_t>> Identities() const {
    std::vector<std::pair<uint64_t, uint64_t>> ids;
    for (const auto& [name, checksum] : Installation()) {
      if (const std::optional<host::EntryInfo> info = host::Inspect(dir_ + "/" + name)) {
        ids.emplace_back(info->Device, info->Inode);
      }
    }
    return ids;
  }

  // How many of the material's originals are the very files the installation held before the
  // import (hard links to them), not copies.
  int LinkedOriginals() const {
    int linked = 0;
    for (const std::string& name : test_support::ListDir(dir_ + "/BRDSHUFL.UND")) {
      const std::optional<host::EntryInfo> info = host::Inspect(dir_ + "/BRDSHUFL.UND/" + name);
      if (info && std::find(identities_.begin(), identities_.end(),
                            std::pair(info->Device, info->Inode)) != identities_.end()) {
        ++linked;
      }
    }
    return linked;
  }

  bool Shows(std::string_view text) const {
    return screen_.transcript().find(text) != std::string::npos;
  }

  test_support::TempDir temp_;
  std::string dir_ = temp_.path();
  fs::path saved_cwd_;
  std::map<std::string, std::string> env_;
  host::CaptureScreen screen_;
  Snapshot before_;
  std::vector<std::pair<uint64_t, uint64_t>> identities_;
};

// The originals are hard links where the file system makes them; the undo puts every file back
// byte for byte and removes the material.
TEST_F(UndoRunTest, CompressThenUndoPutsEveryFileBack) {
  ASSERT_EQ(Run("/C"), 0) << screen_.transcript();
  ASSERT_TRUE(HasMaterial());
  EXPECT_NE(Installation(), before_);
  EXPECT_GT(LinkedOriginals(), 0);
  ASSERT_EQ(Run("/U"), 0) << screen_.transcript();
  EXPECT_EQ(Installation(), before_);
  EXPECT_FALSE(HasMaterial());
}

host::FaultPlan Fault(const std::string& filter, int error,
                      host::FaultAction action = host::FaultAction::kFail, uint64_t at = 1) {
  host::FaultPlan plan;
  plan.FailAt = at;
  plan.Error = error;
  plan.Filter = filter;
  plan.Action = action;
  return plan;
}

// Where no link can be made the original is a copy, and the undo puts it back as well.
TEST_F(UndoRunTest, OriginalsThatCannotBeLinkedAreCopied) {
  ASSERT_EQ(Run("/C", Fault("link", EXDEV)), 0) << screen_.transcript();
  const std::vector<std::string> names = test_support::ListDir(dir_ + "/BRDSHUFL.UND");
  ASSERT_FALSE(names.empty());
  const int originals = static_cast<int>(names.size()) - 2;  // without JOURNAL and MAP
  EXPECT_EQ(LinkedOriginals(), originals - 1);
  ASSERT_EQ(Run("/U"), 0) << screen_.transcript();
  EXPECT_EQ(Installation(), before_);
  EXPECT_FALSE(HasMaterial());
}

// A file system that reports no room stops the import before its material or any change.
TEST_F(UndoRunTest, NoRoomChangesNothing) {
  EXPECT_EQ(Run("/C", Fault("room", ENOSPC)), 0);
  EXPECT_TRUE(Shows("For The Import And Its Undo Material")) << screen_.transcript();
  EXPECT_TRUE(Shows("Nothing Has Been Changed"));
  EXPECT_EQ(Installation(), before_);
  EXPECT_FALSE(HasMaterial());
}

// An operator break once the import has begun rolls it back: every file as it was, no
// material. A break stays requested for the rest of the process, so each case runs in a child
// of its own. The breaks come while the material is made, just before the journal records the
// new files, and as the first new file is to take its file's place.
TEST_F(UndoRunTest, BreakDuringTheImportRollsItBack) {
  const std::pair<std::string, uint64_t> breaks[] = {{"link ", 2},
                                                     {"write " + dir_ + "/BRDSHUFL.UND/JOURNAL", 2},
                                                     {"rename " + dir_ + "/MSGCFG.DAT", 1}};
  for (const auto& [filter, at] : breaks) {
    EXPECT_EXIT(
        {
          const int code = Run("/C", Fault(filter, 0, host::FaultAction::kBreak, at));
          std::_Exit(code != 255                 ? 1
                     : !Shows("^C")              ? 2
                     : HasMaterial()             ? 3
                     : Installation() != before_ ? 4
                                                 : 0);
        },
        ::testing::ExitedWithCode(0), "")
        << filter << " " << at;
  }
}

}  // namespace
}  // namespace brdshufl
