#include "host/file_handle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "host/dos_errors.h"
#include "host/file_seam.h"
#include "host/run_end.h"

namespace brdshufl::host {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

HostPath Host(const std::string& path) { return {path, 0}; }

class FileHandleTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(file_, std::ios::binary) << "0123456789"; }
  void TearDown() override { SetFaultPlan({}); }

  TempDir dir_;
  const std::string file_ = dir_ / "MSGCFG.DAT";
};

TEST_F(FileHandleTest, ShortReadIsReadPastEnd) {
  FileHandle handle;
  ASSERT_EQ(FileHandle::Open(Host(file_), FileHandle::Access::kReadOnly, handle), 0);
  std::vector<uint8_t> bytes(4);
  handle.ReadAt(6, bytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "6789");
  try {
    handle.ReadAt(8, bytes);
    FAIL() << "short read succeeded";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kReadPastEnd);
    EXPECT_EQ(error.location(), "read " + file_);
  }
}

TEST_F(FileHandleTest, WriteToFileOpenForReadingIsFileNotOpen) {
  FileHandle handle;
  ASSERT_EQ(FileHandle::Open(Host(file_), FileHandle::Access::kReadOnly, handle), 0);
  const std::vector<uint8_t> bytes{'x'};
  try {
    handle.WriteAt(0, bytes);
    FAIL() << "write succeeded";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kFileNotOpen);
    EXPECT_EQ(error.location(), "write " + file_);
  }
}

TEST_F(FileHandleTest, ClosedHandleFailsAsFileNotOpen) {
  FileHandle handle;
  ASSERT_EQ(FileHandle::Open(Host(file_), FileHandle::Access::kReadWrite, handle), 0);
  handle.Close();
  EXPECT_FALSE(handle.is_open());
  handle.Close();  // a second close does nothing
  std::vector<uint8_t> bytes(1);
  try {
    handle.ReadAt(0, bytes);
    FAIL() << "read succeeded";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kFileNotOpen);
  }
}

TEST_F(FileHandleTest, FaultOnCloseIsReported) {
  FileHandle handle;
  ASSERT_EQ(FileHandle::Open(Host(file_), FileHandle::Access::kReadWrite, handle), 0);
  FaultPlan plan;
  plan.fail_at = 1;
  plan.error = EIO;
  plan.filter = "close";
  SetFaultPlan(plan);
  try {
    handle.Close();
    FAIL() << "close succeeded";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kHardwareFailure);
    EXPECT_EQ(error.location(), "close " + file_);
  }
  EXPECT_FALSE(handle.is_open());
}

TEST_F(FileHandleTest, CheckReplaceableCreatesNothing) {
  FileHandle::CheckReplaceable(Host(file_));
  FileHandle::CheckReplaceable(Host(dir_ / "msgcfg.dat"));
  FileHandle::CheckReplaceable(Host(dir_ / "NEW.DAT"));
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"MSGCFG.DAT"});
}

TEST_F(FileHandleTest, CheckReplaceableFailsAsReplacementWould) {
  fs::create_directory(dir_ / "AREAS.BBS");
  struct Case {
    std::string target;
    int error;
  };
  for (const Case& c :
       {Case{dir_ / "nodir/MSGCFG.DAT", kPathNotFound}, Case{dir_ / "AREAS.BBS", kAccessDenied}}) {
    for (const bool begin : {false, true}) {
      try {
        if (begin) {
          FileHandle::BeginReplacement(Host(c.target));
        } else {
          FileHandle::CheckReplaceable(Host(c.target));
        }
        ADD_FAILURE() << c.target << " taken as replaceable";
      } catch (const RunError& error) {
        EXPECT_EQ(error.code(), c.error) << c.target;
        EXPECT_EQ(error.location(), "create " + c.target);
      }
    }
  }
  EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"AREAS.BBS", "MSGCFG.DAT"}));
}

}  // namespace
}  // namespace brdshufl::host
