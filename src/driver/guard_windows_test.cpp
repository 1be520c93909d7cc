// The guards as a run meets them on Windows (run under wine in CI): another run holding the
// lock, and another program holding a file of the installation open.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/scratch.h"
#include "fixtures/in_process_run.h"
#include "host/capture_screen.h"
#include "host/directory_lock.h"
#include "host/text_windows.h"

namespace brdshufl {
namespace {

namespace fs = std::filesystem;

class WindowsGuardRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    fs::current_path(dir_);
    test_support::WriteSmallInstallation(dir_, {"", "", "Gamma"}, "");
    env_["QUICK"] = dir_;
  }

  void TearDown() override { fs::current_path(saved_cwd_); }

  int Run(const std::string& mode) { return test_support::RunInProcess(mode, env_, screen_); }

  bool Shows(std::string_view text) const {
    return screen_.transcript().find(text) != std::string::npos;
  }

  test_support::TempDir temp_;
  std::string dir_ = temp_.path();
  fs::path saved_cwd_;
  std::map<std::string, std::string> env_;
  host::CaptureScreen screen_;
};

// A /C while another run holds the lock, and a /L while one that changes the installation does.
TEST_F(WindowsGuardRunTest, ASecondRunStopsAtOnce) {
  host::DirectoryLock other;
  ASSERT_EQ(host::LockDirectory({dir_ + "/", 0, 0}, host::LockKind::kExclusive, other),
            host::LockResult::kTaken);
  EXPECT_EQ(Run("/C"), 0);
  EXPECT_TRUE(Shows("Another BRDSHUFL Is Working On This Installation")) << screen_.transcript();
  EXPECT_TRUE(Shows("Nothing Has Been Changed"));
  EXPECT_FALSE(test_support::Exists(dir_ + "/MSGCFG.TMP"));
  screen_ = host::CaptureScreen();
  EXPECT_EQ(Run("/L"), 0);
  EXPECT_TRUE(Shows("Another BRDSHUFL Is Working On This Installation")) << screen_.transcript();
}

TEST_F(WindowsGuardRunTest, AFileAnotherProgramHoldsStopsTheImport) {
  const std::string before = test_support::ReadFile(dir_ + "/MSGCFG.DAT");
  const HANDLE held = ::CreateFileW(
      host::WidePath(dir_ + "/MSGHDR.BBS").c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Run("/C"), 0);
  ::CloseHandle(held);
  EXPECT_TRUE(Shows("MSGHDR.BBS Is Open In Another Program\n")) << screen_.transcript();
  EXPECT_TRUE(Shows("Close It (Stop The BBS), Then Run BRDSHUFL Again"));
  EXPECT_TRUE(Shows("Nothing Has Been Changed"));
  EXPECT_EQ(test_support::ReadFile(dir_ + "/MSGCFG.DAT"), before);
  EXPECT_FALSE(test_support::Exists(dir_ + "/BRDSHUFL.UND"));
}

}  // namespace
}  // namespace brdshufl
