/*
 * Checks how a DOS or host path becomes a host path and how that is then resolved against real
 * directory entries. The mapping cases come from a table and read variables from a map instead of
 * the process environment, while the resolving cases build a small tree in a temporary directory
 * and compare with its true spellings. Directory names are kept once read, so the order of steps
 * matters: a file added with Touch after a resolve stays unseen until ForgetDirectories, but
 * changes made through the host's own functions show at once. Drive notices go through one shared
 * receiver, which is cleared after use.
 */
#include "host/path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "host/directory_listing.h"
#include "host/disk.h"
#include "host/dos_errors.h"
#include "host/file_handle.h"

namespace brdshufl::host {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

// The temporary stream closes at the end of the statement, so the file is complete before the next
// step. Its directory must exist already, because a stream that cannot open raises nothing.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// The map is moved into the returned function, so a lookup stays valid after a temporary map
// passed by the caller is gone. A missing name gives an empty string, as EnvLookup requires.
EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) {
    const auto it = vars.find(std::string(name));
    return it == vars.end() ? std::string() : it->second;
  };
}

// One row of the mapping table: `path` and `env` go in, `text` and `unmapped_drive` are expected
// back. `name` becomes part of the test's name, so it must be unique and hold only letters, digits
// or underscores.
struct MapCase {
  const char* name;
  const char* path;
  std::map<std::string, std::string> env;
  const char* text;
  char unmapped_drive;
};

class MapDosPathTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapDosPathTest, Maps) {
  const MapCase& c = GetParam();
  const HostPath mapped = MapDosPath(c.path, Env(c.env), "/home/sysop");
  EXPECT_EQ(mapped.Text, c.text);
  EXPECT_EQ(mapped.UnmappedDrive, c.unmapped_drive);
}

// The value has no trailing slash, so the cases also show the separator being supplied: "C:QBBS"
// becomes "/srv/dosc/QBBS".
const std::map<std::string, std::string> kDriveC = {{"DOSDRIVE_C", "/srv/dosc"}};

// The cases vary one thing at a time: separators, letter case of the drive, the form of the
// variable's value. A mapped path keeps the letter case of its names, and a relative value such as
// "dosc" lands below the start directory. An unmapped path keeps its text untouched, so "e:\bbs"
// stays as it is while the reported letter is 'E'.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapDosPathTest,
    ::testing::Values(
        MapCase{"HostPath", "/srv/bbs/qbbs", {}, "/srv/bbs/qbbs", 0},
        MapCase{"HostPathTrailingSlash", "/srv/bbs/qbbs/", {}, "/srv/bbs/qbbs/", 0},
        MapCase{"BackslashesAbsolute", "\\srv\\bbs\\", {}, "/srv/bbs/", 0},
        MapCase{"RelativeToStartDir", "qbbs\\msg\\", {}, "/home/sysop/qbbs/msg/", 0},
        MapCase{"RelativePlainName", "Msgcfg.lst", {}, "/home/sysop/Msgcfg.lst", 0},
        MapCase{"DriveWithVariable", "C:\\QBBS\\", kDriveC, "/srv/dosc/QBBS/", 0},
        MapCase{"LowerCaseDriveLetter", "c:\\qbbs\\msg", kDriveC, "/srv/dosc/qbbs/msg", 0},
        MapCase{"DriveForwardSlashes", "C:/QBBS/MSG/", kDriveC, "/srv/dosc/QBBS/MSG/", 0},
        MapCase{"DriveMixedSeparators", "C:\\QBBS/MSG\\", kDriveC, "/srv/dosc/QBBS/MSG/", 0},
        MapCase{"DriveRoot", "C:\\", kDriveC, "/srv/dosc/", 0},
        MapCase{"DriveWithoutSeparator", "C:QBBS", kDriveC, "/srv/dosc/QBBS", 0},
        MapCase{"VariableWithTrailingSlash",
                "C:\\QBBS\\",
                {{"DOSDRIVE_C", "/srv/dosc/"}},
                "/srv/dosc/QBBS/",
                0},
        MapCase{"VariableIsRoot", "C:\\QBBS\\", {{"DOSDRIVE_C", "/"}}, "/QBBS/", 0},
        MapCase{
            "VariableRelative", "C:\\QBBS", {{"DOSDRIVE_C", "dosc"}}, "/home/sysop/dosc/QBBS", 0},
        MapCase{"OtherDriveVariableDoesNotCount", "D:\\QBBS\\", kDriveC, "D:\\QBBS\\", 'D'},
        MapCase{"UnmappedLowerCaseDrive", "e:\\bbs", {}, "e:\\bbs", 'E'},
        MapCase{"EmptyVariableIsUnmapped", "C:\\QBBS", {{"DOSDRIVE_C", ""}}, "C:\\QBBS", 'C'}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// The table's suite is registered as Cases/MapDosPathTest, so this plain TEST does not mix two
// fixture classes in one suite.
TEST(MapDosPathTest, RelativeToRootStartDir) {
  EXPECT_EQ(MapDosPath("qbbs/", Env({}), "/").Text, "/qbbs/");
}

// What lies in the start directory is matched from there on; an absolute path from the root.
TEST(MapDosPathTest, APathRelativeToTheStartDirectoryTakesItAsItStands) {
  // Exact is 11 here, the length of "/home/sysop", even though the text goes on with "..". A
  // relative DOSDRIVE_C value is placed below the start directory too and gives the same length.
  EXPECT_EQ(MapDosPath("..\\qbbs", Env({}), "/home/sysop").Exact,
            std::string("/home/sysop").size());
  EXPECT_EQ(MapDosPath("C:\\QBBS", Env({{"DOSDRIVE_C", "dosc"}}), "/home/sysop").Exact,
            std::string("/home/sysop").size());
  EXPECT_EQ(MapDosPath("/srv/qbbs", Env({}), "/home/sysop").Exact, 0u);
  EXPECT_EQ(MapDosPath("C:\\QBBS", Env(kDriveC), "/home/sysop").Exact, 0u);
}

TEST(PathTest, Separators) {
  EXPECT_TRUE(IsSeparator('/'));
  EXPECT_TRUE(IsSeparator('\\'));
  EXPECT_FALSE(IsSeparator(':'));
  EXPECT_TRUE(EndsWithSeparator("C:\\QBBS\\"));
  EXPECT_TRUE(EndsWithSeparator("/srv/"));
  EXPECT_FALSE(EndsWithSeparator("/srv"));
  EXPECT_FALSE(EndsWithSeparator(""));
}

// Each test gets a fresh tree whose names mix upper and lower case, so a result in the true
// spelling cannot come from merely folding the given path one way.
class ResolvePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "QBBS/MSG");
    Touch(dir_ / "QBBS/quickcfg.dat");
    Touch(dir_ / "QBBS/MSG/MsgHdr.BBS");
  }

  ResolvedPath Resolve(const std::string& relative) {
    // Exact stays 0, so the names of the temporary directory itself are matched as well.
    return ResolvePath(HostPath{dir_ / relative, 0}, "open");
  }

  TempDir dir_;
};

TEST_F(ResolvePathTest, MatchesComponentsIgnoringCase) {
  struct Case {
    const char* given;
    const char* resolved;
  };
  for (const Case c : {Case{"QBBS/quickcfg.dat", "QBBS/quickcfg.dat"},
                       Case{"qbbs/QUICKCFG.DAT", "QBBS/quickcfg.dat"},
                       Case{"Qbbs/msg/msghdr.bbs", "QBBS/MSG/MsgHdr.BBS"},
                       Case{"qbbs/msg/", "QBBS/MSG/"}, Case{"qbbs/msg", "QBBS/MSG"}}) {
    const ResolvedPath resolved = Resolve(c.given);
    EXPECT_EQ(resolved.Error, 0) << c.given;
    EXPECT_EQ(resolved.Path, dir_ / c.resolved) << c.given;
  }
}

TEST_F(ResolvePathTest, MissingLastNameIsUpperCaseAsDosStoresIt) {
  // The directories take their entries' spelling and only the new last name is raised to upper
  // case; its absence is no error, so the path can be used to create the file.
  const ResolvedPath resolved = Resolve("qbbs/msg/Lastread.tmp");
  EXPECT_EQ(resolved.Error, 0);
  EXPECT_EQ(resolved.Path, dir_ / "QBBS/MSG/LASTREAD.TMP");
}

TEST_F(ResolvePathTest, MissingDirectoryOnTheWayIsPathNotFound) {
  struct Case {
    const char* given;
    const char* shown;  // resolved as far as it exists, the rest as given
  };
  // A missing directory keeps its given spelling and is not raised to upper case like a missing
  // last name. In the third case quickcfg.dat does match an entry, but it is a file, so nothing
  // can lie below it.
  for (const Case c :
       {Case{"nodir/quickcfg.dat", "nodir/quickcfg.dat"}, Case{"qbbs/nodir/x/y", "QBBS/nodir/x/y"},
        Case{"qbbs/quickcfg.dat/x", "QBBS/quickcfg.dat/x"}}) {
    const ResolvedPath resolved = Resolve(c.given);
    EXPECT_EQ(resolved.Error, kPathNotFound) << c.given;
    EXPECT_EQ(resolved.Path, dir_ / c.shown) << c.given;
  }
}

TEST_F(ResolvePathTest, DotsAndSymbolicLinksOnTheWayAreResolved) {
  // WORK has to exist, since the path below passes through it before ".." leaves it again.
  fs::create_directories(dir_ / "WORK");
  fs::create_directory_symlink(dir_ / "QBBS", dir_ / "link");
  fs::create_symlink(dir_ / "QBBS/quickcfg.dat", dir_ / "QBBS/Config.lnk");
  EXPECT_EQ(Resolve("WORK/../qbbs/./QUICKCFG.DAT").Path, dir_ / "QBBS/quickcfg.dat");
  EXPECT_EQ(Resolve("link/msg/msghdr.bbs").Path, dir_ / "QBBS/MSG/MsgHdr.BBS");
  // A link as the last name is the file the open follows; it keeps its own name.
  EXPECT_EQ(Resolve("link/CONFIG.LNK").Path, dir_ / "QBBS/Config.lnk");
}

// On DOS two names that differ only in case are one file: whichever of them the program would
// use, it could be the wrong one.
TEST_F(ResolvePathTest, SeveralMatchesThrowNamingThemWhetherOrNotOneIsExact) {
  // Both files are made before this directory is first resolved; once its names had been read,
  // they would not be noticed.
  Touch(dir_ / "QBBS/AREAS.BBS");
  Touch(dir_ / "QBBS/Areas.bbs");
  for (const char* given : {"qbbs/areas.bbs", "qbbs/AREAS.BBS"}) {
    try {
      ResolvePath(HostPath{dir_ / given, 0}, "create");
      ADD_FAILURE() << "no AmbiguousPathError for " << given;
    } catch (const AmbiguousPathError& error) {
      EXPECT_EQ(error.code(), kAccessDenied);
      const std::string name = fs::path(given).filename();
      // The directory part is already resolved, but the last name stays as given because no single
      // entry could be chosen for it.
      EXPECT_EQ(error.location(), "create " + dir_ / "QBBS/" + name);
      // Byte-wise order puts AREAS.BBS first, as 'R' (0x52) sorts before 'r' (0x72).
      EXPECT_EQ(error.notice(), "More than one file in " + dir_ / "QBBS matches \"" + name +
                                    "\" ignoring letter case: AREAS.BBS Areas.bbs");
      EXPECT_EQ(error.reason(), "more than one file matches ignoring letter case");
    }
  }
  // The clashing name is left in lower case; upper case is for a name that no entry matches.
  EXPECT_EQ(RealPathOf(HostPath{dir_ / "qbbs/areas.bbs", 0}), dir_ / "QBBS/areas.bbs");
}

TEST_F(ResolvePathTest, SeveralMatchingDirectoriesOnTheWayThrow) {
  fs::create_directories(dir_ / "QBBS/Menus");
  fs::create_directories(dir_ / "QBBS/MENUS");
  for (const char* given : {"qbbs/menus/main.mnu", "qbbs/MENUS/main.mnu"}) {
    EXPECT_THROW(Resolve(given), AmbiguousPathError) << given;
  }
  // Resolving stops at the clash, so "qbbs" is corrected while "menus/main.mnu" stays as given.
  EXPECT_EQ(FileLocation("open", HostPath{dir_ / "qbbs/menus/main.mnu", 0}),
            "open " + dir_ / "QBBS/menus/main.mnu");
}

// The start directory is the host's own spelling of an existing directory: a name on its way
// that other entries match ignoring case is no clash.
TEST_F(ResolvePathTest, TheExactPartIsTakenAsItStands) {
  fs::create_directories(dir_ / "Work");
  fs::create_directories(dir_ / "WORK");
  Touch(dir_ / "WORK/msgcfg.idx");
  const std::string start = dir_ / "WORK";
  EXPECT_EQ(ResolvePath(FileInDirectory(start, "MSGCFG.IDX"), "open").Path, start + "/msgcfg.idx");
  EXPECT_EQ(ResolvePath(FileInDirectory(start, "MSGCFG.LST"), "create").Path,
            start + "/MSGCFG.LST");
  EXPECT_EQ(ResolvePath(ExactDirectory(start), "chdir").Path, start);
  // The same directory with nothing marked exact: "work" now matches both Work and WORK.
  EXPECT_THROW(Resolve("work/msgcfg.idx"), AmbiguousPathError);
}

// A directory's names are read once per run, however soon after a change: a name another
// program adds during the run is not looked for, and the next run sees it.
TEST_F(ResolvePathTest, ADirectorysNamesAreReadOncePerRun) {
  const std::string lower = "QBBS/msgcfg.tmp";
  // This first resolve reads the names of QBBS, which is why the file touched next goes unnoticed
  // and the upper-case name comes back again.
  EXPECT_EQ(Resolve(lower).Path, dir_ / "QBBS/MSGCFG.TMP");
  Touch(dir_ / lower);
  EXPECT_EQ(Resolve(lower).Path, dir_ / "QBBS/MSGCFG.TMP");

  ForgetDirectories();
  EXPECT_EQ(Resolve("QBBS/MSGCFG.TMP").Path, dir_ / lower);
  Touch(dir_ / "QBBS/MsgCfg.Tmp");
  ForgetDirectories();
  EXPECT_THROW(Resolve("QBBS/MSGCFG.TMP"), AmbiguousPathError);
}

// The names the run itself adds, renames and removes are followed without reading the
// directory again, and what was kept of a directory the run removes goes with it.
TEST_F(ResolvePathTest, TheRunsOwnChangesAreFollowed) {
  const std::string d = dir_ / "QBBS/MENUS";
  fs::create_directories(d + "/SUB");
  Touch(d + "/old.mnu");
  Touch(d + "/SUB/inner.mnu");
  // These two resolves load the names of MENUS and SUB before anything changes. Without them the
  // later checks would read the disk afresh and prove nothing about following changes.
  EXPECT_EQ(Resolve("qbbs/menus/OLD.MNU").Path, d + "/old.mnu");
  EXPECT_EQ(Resolve("qbbs/menus/sub/INNER.MNU").Path, d + "/SUB/inner.mnu");

  FileHandle created;
  ASSERT_EQ(FileHandle::Create(HostPath{d + "/new.mnu", 0}, created), 0);
  created.Close();
  RenameEntry(d + "/old.mnu", d + "/Moved.Mnu");
  EXPECT_EQ(Resolve("qbbs/menus/new.mnu").Path, d + "/NEW.MNU");
  EXPECT_EQ(Resolve("qbbs/menus/moved.mnu").Path, d + "/Moved.Mnu");
  // The old name no longer matches an entry, so it comes back in upper case like any new name.
  EXPECT_EQ(Resolve("qbbs/menus/old.mnu").Path, d + "/OLD.MNU");
  RemoveFileIfThere(d + "/Moved.Mnu");
  EXPECT_EQ(Resolve("qbbs/menus/moved.mnu").Path, d + "/MOVED.MNU");

  RemoveTree(d + "/SUB");
  EXPECT_EQ(Resolve("qbbs/menus/sub/inner.mnu").Error, kPathNotFound);
  MakeDirectory(d + "/Sub");
  // INNER.MNU in upper case shows that inner.mnu from the removed SUB is not remembered for the
  // new directory.
  EXPECT_EQ(Resolve("qbbs/menus/sub/inner.mnu").Path, d + "/Sub/INNER.MNU");
}

// Of two names that differ only in letter case, the run's change to one leaves the other kept.
TEST_F(ResolvePathTest, TheRunsOwnChangesKeepANameThatDiffersOnlyInCase) {
  const std::string d = dir_ / "QBBS";
  Touch(d + "/AREAS.BBS");
  Touch(d + "/Areas.bbs");
  EXPECT_THROW(Resolve("qbbs/areas.bbs"), AmbiguousPathError);
  RemoveFileIfThere(d + "/AREAS.BBS");
  // Had the removal dropped both spellings, no entry would match and the result would be
  // AREAS.BBS; Areas.bbs proves the other one was kept.
  EXPECT_EQ(Resolve("qbbs/AREAS.BBS").Path, d + "/Areas.bbs");
  RenameEntry(d + "/Areas.bbs", d + "/AREAS.BBS");
  EXPECT_EQ(Resolve("qbbs/areas.bbs").Path, d + "/AREAS.BBS");
}

// The real path of the host's own part of a path is kept for the run; the next run follows a
// link on it that now names another directory.
TEST_F(ResolvePathTest, TheRealPathOfTheExactPartIsKeptForTheRun) {
  fs::create_directories(dir_ / "OTHER");
  Touch(dir_ / "OTHER/quickcfg.dat");
  fs::create_directory_symlink(dir_ / "QBBS", dir_ / "link");
  // Exact ends after "link", so the link belongs to the part whose real path is kept, and only
  // QUICKCFG.DAT is matched.
  const HostPath path{dir_ / "link/QUICKCFG.DAT", 0, (dir_ / "link").size()};
  EXPECT_EQ(ResolvePath(path, "open").Path, dir_ / "QBBS/quickcfg.dat");
  fs::remove(dir_ / "link");
  fs::create_directory_symlink(dir_ / "OTHER", dir_ / "link");
  EXPECT_EQ(ResolvePath(path, "open").Path, dir_ / "QBBS/quickcfg.dat");
  ForgetDirectories();
  EXPECT_EQ(ResolvePath(path, "open").Path, dir_ / "OTHER/quickcfg.dat");
}

TEST_F(ResolvePathTest, AsHostPathKeepsTheDirectoryFromBeingMatchedAgain) {
  const ResolvedPath resolved = Resolve("qbbs/msg/msghdr.bbs");
  const HostPath again = resolved.AsHostPath();
  EXPECT_EQ(again.Text, dir_ / "QBBS/MSG/MsgHdr.BBS");
  // Exact leaves out the separator after MSG, also for Directory(), whose text does end with one.
  EXPECT_EQ(again.Exact, (dir_ / "QBBS/MSG").size());
  EXPECT_EQ(resolved.Directory(), (HostPath{dir_ / "QBBS/MSG/", 0, (dir_ / "QBBS/MSG").size()}));
  EXPECT_EQ(ResolvePath(again, "open").Path, again.Text);
}

TEST(ResolvePathDriveTest, UnmappedDriveIsPathNotFoundWithOneNoticePerLetter) {
  std::vector<std::string> notices;
  SetDriveNoticeReceiver([&](const std::string& notice) { notices.push_back(notice); });
  const HostPath on_d = MapDosPath("D:\\QBBS\\", Env({}), "/");
  const HostPath on_e = MapDosPath("e:\\MSG\\msghdr.bbs", Env({}), "/");
  EXPECT_EQ(ResolvePath(on_d, "open").Error, kPathNotFound);
  // Join carries the drive letter along, so the longer path fails in the same way. D is resolved
  // three times in all and still adds a single notice.
  EXPECT_EQ(ResolvePath(on_d.Join("quickcfg.dat"), "open").Error, kPathNotFound);
  EXPECT_EQ(ResolvePath(on_e, "open").Error, kPathNotFound);
  EXPECT_EQ(ResolvePath(on_d, "create").Error, kPathNotFound);
  // The receiver refers to the local `notices`, so it must be removed before the test returns.
  SetDriveNoticeReceiver(nullptr);

  // An ASSERT, because the lines below index both notices.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_NE(notices[0].find("DOSDRIVE_D"), std::string::npos) << notices[0];
  EXPECT_NE(notices[1].find("DOSDRIVE_E"), std::string::npos) << notices[1];
  EXPECT_EQ(notices[0].find('\n'), std::string::npos) << "the notice is one line";
}

TEST(ResolvePathDriveTest, NoticeDroppedWithoutReceiver) {
  SetDriveNoticeReceiver(nullptr);
  // F is a letter the test above does not count, since a letter's notice is given once per run.
  EXPECT_EQ(ResolvePath(HostPath{"F:\\X", 'F'}, "open").Error, kPathNotFound);
}

}  // namespace
}  // namespace brdshufl::host
