/*
 * Checks removal, the directory probe and the current directory on a real scratch directory, which
 * the fixture fills with MSG/MSGCFG.TMP for each of its tests. The tests use names in another
 * case, missing names and names that fit two entries, then compare DOS error numbers and the
 * entries left on disk. Fault plans are shared state, so the fixture clears them afterwards.
 */
#include "host/file_system.h"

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
#include "host/record_file.h"
#include "host/run_end.h"
#include "host/text_file.h"

namespace brdshufl::host {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// Lists subdirectories too, with names relative to `dir`, such as "MSG/MSGCFG.TMP". Directory
// iteration has no set order, so the names are sorted to make two lists comparable.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.push_back(fs::relative(entry.path(), dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

HostPath Host(const std::string& path) { return {path, 0}; }

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "MSG");
    Touch(dir_ / "MSG/MSGCFG.TMP");
  }
  void TearDown() override { SetFaultPlan({}); }

  TempDir dir_;
};

TEST_F(FileSystemTest, TryRemoveFile) {
  struct Case {
    const char* path;
    int error;
  };
  // The order matters: the first case removes the file by a name in another case, so the second
  // finds the exact name gone. A directory missing on the way gives kPathNotFound instead, and
  // "msg" is refused because it is a directory, which the listing below shows still there.
  for (const Case c : {Case{"msg/msgcfg.tmp", 0}, Case{"MSG/MSGCFG.TMP", kFileNotFound},
                       Case{"nodir/MSGCFG.TMP", kPathNotFound}, Case{"msg", kAccessDenied}}) {
    EXPECT_EQ(TryRemoveFile(Host(dir_ / c.path)), c.error) << c.path;
  }
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"MSG"});
}

TEST_F(FileSystemTest, RemoveFileFailureIsRunError) {
  try {
    RemoveFile(Host(dir_ / "BRDSHUFL.NUM"));
    FAIL() << "removed a missing file";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kFileNotFound);
    // The "/" binds tighter than the "+", so this is "erase " followed by the full path.
    EXPECT_EQ(error.location(), "erase " + dir_ / "BRDSHUFL.NUM");
  }
  RemoveFile(Host(dir_ / "Msg/MsgCfg.Tmp"));
  EXPECT_FALSE(fs::exists(dir_ / "MSG/MSGCFG.TMP"));
}

TEST_F(FileSystemTest, FaultOnRemoveLeavesFile) {
  FaultPlan plan;
  // The next operation, the removal itself, gets EACCES and must return before it touches the
  // file.
  plan.FailAt = 1;
  plan.Error = EACCES;
  SetFaultPlan(plan);
  EXPECT_EQ(TryRemoveFile(Host(dir_ / "MSG/MSGCFG.TMP")), kAccessDenied);
  EXPECT_TRUE(fs::exists(dir_ / "MSG/MSGCFG.TMP"));
}

TEST_F(FileSystemTest, ProbeDirectoryTakesNewFileAndLeavesNothing) {
  // The probes use the exact name, another case and the scratch directory itself. Equal listings
  // before and after show that none left a file behind.
  const std::vector<std::string> before = Entries(dir_.path());
  EXPECT_EQ(ProbeDirectory(Host(dir_ / "MSG/")), 0);
  EXPECT_EQ(ProbeDirectory(Host(dir_ / "msg/")), 0);
  EXPECT_EQ(ProbeDirectory(Host(dir_.path() + "/")), 0);
  EXPECT_EQ(Entries(dir_.path()), before);
}

// A directory that is not there is a path that is not found, as for any file in it.
TEST_F(FileSystemTest, ProbeDirectoryOfMissingDirectoryIsPathNotFound) {
  // The third path treats an existing file as a directory, and gives the same number as the two
  // missing ones.
  for (const char* dir : {"nodir/", "nodir/deeper/", "MSG/MSGCFG.TMP/"}) {
    EXPECT_EQ(ProbeDirectory(Host(dir_ / dir)), kPathNotFound) << dir;
  }
  EXPECT_EQ(ProbeDirectory(HostPath{"Q:\\", 'Q'}), kPathNotFound);
}

TEST_F(FileSystemTest, FaultOnProbe) {
  FaultPlan plan;
  plan.FailAt = 1;
  // The directory could take a file, so the error can only come from the plan; a read-only file
  // system is reported as kAccessDenied.
  plan.Error = EROFS;
  SetFaultPlan(plan);
  EXPECT_EQ(ProbeDirectory(Host(dir_ / "MSG/")), kAccessDenied);
}

// Two names differing only in case stop the run, also where a failure to open would be handled.
TEST_F(FileSystemTest, AmbiguousNameStopsEveryOperation) {
  // Needs a host file system that keeps both spellings as separate files. The name asked for below
  // equals neither, so no exact match can settle the choice.
  Touch(dir_ / "MSG/Msgcfg.Tmp");
  const HostPath path = Host(dir_ / "msg/msgcfg.tmp");
  int error = 0;
  EXPECT_THROW(TryRemoveFile(path), AmbiguousPathError);
  EXPECT_THROW(RecordFile::TryOpen(path, 10, error), AmbiguousPathError);
  EXPECT_THROW(RecordFile::TryCreate(path, 10, error), AmbiguousPathError);
  EXPECT_THROW(RecordFile::TryCreateReplacement(path, 10, error), AmbiguousPathError);
  EXPECT_THROW(TextReader::TryOpen(path, error), AmbiguousPathError);
  EXPECT_THROW(TextWriter::TryCreate(path, error), AmbiguousPathError);
  // Here the ambiguous name stands as the directory to probe, with a trailing separator.
  EXPECT_THROW(ProbeDirectory(Host(dir_ / "msg/msgcfg.tmp/")), AmbiguousPathError);
  // Both files are still there and nothing was added, so the calls threw before they changed the
  // disk.
  EXPECT_EQ(Entries(dir_.path()),
            (std::vector<std::string>{"MSG", "MSG/MSGCFG.TMP", "MSG/Msgcfg.Tmp"}));
}

TEST(CurrentDirectoryTest, IsAbsoluteHostPath) {
  const std::string dir = CurrentDirectory();
  EXPECT_EQ(dir, fs::current_path().string());
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  if (dir != "/") {
    EXPECT_NE(dir.back(), '/');
  }
}

}  // namespace
}  // namespace brdshufl::host
