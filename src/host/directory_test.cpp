/*
 * Tests listing, probing and entering directories on a scratch tree that holds the directory Menus
 * and the file NOTES.TXT, often named in another letter case. Listing and ChangeDirectory report a
 * failure by throwing RunError, while the probe and TryChangeDirectory return the DOS number, so
 * both forms are checked. The working directory and the fault plan belong to the whole process,
 * and TearDown puts both back after each test.
 */
#include "host/directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "host/directory_listing.h"
#include "host/dos_errors.h"
#include "host/file_seam.h"
#include "host/file_system.h"
#include "host/run_end.h"

namespace brdshufl::host {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

// The 0 says that no unmapped drive is involved, so the text is taken as a host path.
HostPath Host(const std::string& path) { return {path, 0}; }

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "Menus");
    std::ofstream(dir_ / "NOTES.TXT") << "x";
  }
  // Runs before `dir_` is destroyed, so the process no longer stands inside the scratch tree by
  // then.
  void TearDown() override {
    SetFaultPlan({});
    fs::current_path(start_);
  }

  TempDir dir_;
  std::string start_ = CurrentDirectory();
};

TEST_F(DirectoryTest, ListsEntriesWithTheExtensionInAnyCaseInByteOrder) {
  // Three of these match: main.mnu, Z.MNU and B.Mnu. x.mnu.bak ends in another extension, mnu and
  // notmnu have no dot, and a.mn is a letter short.
  for (const char* name : {"main.mnu", "Z.MNU", "B.Mnu", "x.mnu.bak", "mnu", "notmnu", "a.mn"}) {
    std::ofstream(dir_ / (std::string("Menus/") + name)) << "x";
  }
  std::ofstream(dir_ / "Menus/.mnu") << "x";  // no base name
  std::ofstream(dir_ / "Menus/.hidden.mnu") << "x";
  fs::create_directory(dir_ / "Menus/SUB.MNU");  // every kind of entry is taken

  // In byte order the dot comes before capitals and capitals before small letters, so Z.MNU
  // precedes main.mnu. The three files, .hidden.mnu and SUB.MNU make five.
  EXPECT_EQ(ListEntriesWithExtension(Host(dir_ / "menus"), "mnu"),
            (std::vector<std::string>{".hidden.mnu", "B.Mnu", "SUB.MNU", "Z.MNU", "main.mnu"}));
  EXPECT_EQ(ListEntriesWithExtension(Host(dir_ / "MENUS/"), "MNU").size(), 5u);
}

// The search reads the directory once for the run: the names it read are those that the paths
// of its files are then matched against, with or without a trailing separator.
TEST_F(DirectoryTest, ListingKeepsTheNamesForTheFilesResolvedThere) {
  std::ofstream(dir_ / "Menus/main.mnu") << "x";
  for (const char* dir : {"MENUS/", "menus"}) {
    SCOPED_TRACE(dir);
    // Without this the second spelling could be answered from the names that the first one left
    // kept.
    ForgetDirectories();
    EXPECT_EQ(ListEntriesWithExtension(Host(dir_ / dir), "mnu"),
              std::vector<std::string>{"main.mnu"});
    fs::rename(dir_ / "Menus/main.mnu", dir_ / "Menus/later.mnu");  // not looked for again
    // The old name comes back although the file is now later.mnu: the kept names answered, as a
    // fresh read would hold no match for MAIN.MNU.
    EXPECT_EQ(RealPathOf(Host(dir_ / "MENUS/MAIN.MNU")), dir_ / "Menus/main.mnu");
    fs::rename(dir_ / "Menus/later.mnu", dir_ / "Menus/main.mnu");
  }
}

TEST_F(DirectoryTest, ListingAMissingOrUnmappedDirectoryIsPathNotFound) {
  for (const HostPath& dir :
       {Host(dir_ / "NOSUCH"), Host(dir_ / "NOTES.TXT"), HostPath{"Q:\\M", 'Q'}}) {
    try {
      ListEntriesWithExtension(dir, "mnu");
      FAIL() << "listed " << dir.Text;
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), kPathNotFound) << dir.Text;
      // The location quotes the path as it was asked for, not as resolved, so a user finds the
      // text of their own configuration in it.
      EXPECT_EQ(error.location(), "search " + dir.Text);
    }
  }
}

TEST_F(DirectoryTest, ProbeTellsWhetherADirectoryCanBeEntered) {
  struct Case {
    HostPath dir;
    int error;
  };
  for (const Case& c : {Case{Host(dir_ / "menus"), 0}, Case{Host(dir_ / "MENUS/"), 0},
                        Case{Host(dir_ / "NOSUCH"), kPathNotFound},
                        Case{Host(dir_ / "NOSUCH/MENUS"), kPathNotFound},
                        Case{Host(dir_ / "NOTES.TXT"), kPathNotFound},
                        Case{HostPath{"Q:\\MENUS", 'Q'}, kPathNotFound}}) {
    EXPECT_EQ(ProbeEnterDirectory(c.dir), c.error) << c.dir.Text;
  }
  // Two of the probes succeed, yet none may leave the process in the directory it probed.
  EXPECT_EQ(CurrentDirectory(), start_);
}

TEST_F(DirectoryTest, ChangesDirectoryMatchingLetterCase) {
  ChangeDirectory(Host(dir_ / "MENUS"));
  EXPECT_EQ(CurrentDirectory(), dir_ / "Menus");
  // A refused change returns its number and leaves the process where the last successful one put
  // it.
  EXPECT_EQ(TryChangeDirectory(Host(dir_ / "NOSUCH")), kPathNotFound);
  EXPECT_EQ(CurrentDirectory(), dir_ / "Menus");
  try {
    ChangeDirectory(Host(dir_ / "NOTES.TXT"));
    FAIL() << "entered a file";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kPathNotFound);
    EXPECT_EQ(error.location(), "chdir " + dir_ / "NOTES.TXT");
  }
  ChangeDirectory(Host(dir_.path()));
  EXPECT_EQ(CurrentDirectory(), dir_.path());
}

// Each call is one operation of the fault seam, and a fault fails it with the DOS number.
TEST_F(DirectoryTest, EachCallIsOneFaultableOperation) {
  // With FailAt 2 the first probe passes as operation 1 and the second fails with EACCES, which
  // becomes kAccessDenied. The failed one is counted too, hence 2.
  FaultPlan plan;
  plan.FailAt = 2;
  plan.Error = EACCES;
  SetFaultPlan(plan);
  EXPECT_EQ(ProbeEnterDirectory(Host(dir_ / "Menus")), 0);
  EXPECT_EQ(ProbeEnterDirectory(Host(dir_ / "Menus")), kAccessDenied);
  EXPECT_EQ(CountedFileOperations(), 2u);

  // Setting a plan starts the count again: FailAt 1 meets the very next call, although two
  // operations were counted before.
  plan.FailAt = 1;
  plan.Error = EIO;
  SetFaultPlan(plan);
  EXPECT_EQ(TryChangeDirectory(Host(dir_ / "Menus")), kHardwareFailure);
  EXPECT_EQ(CurrentDirectory(), start_);

  plan.Error = ENOENT;
  SetFaultPlan(plan);
  try {
    ListEntriesWithExtension(Host(dir_ / "Menus"), "mnu");
    FAIL() << "listed despite the fault";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kPathNotFound);
  }
  // The count is 1 and not 2, as the plan was set anew after TryChangeDirectory.
  EXPECT_EQ(CountedFileOperations(), 1u);
}

}  // namespace
}  // namespace brdshufl::host
