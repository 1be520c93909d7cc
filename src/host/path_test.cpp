#include "host/path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "host/dos_errors.h"

namespace brdshufl::host {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) {
    const auto it = vars.find(std::string(name));
    return it == vars.end() ? std::string() : it->second;
  };
}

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
  EXPECT_EQ(mapped.text, c.text);
  EXPECT_EQ(mapped.unmapped_drive, c.unmapped_drive);
}

const std::map<std::string, std::string> kDriveC = {{"DOSDRIVE_C", "/srv/dosc"}};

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

TEST(MapDosPathTest, RelativeToRootStartDir) {
  EXPECT_EQ(MapDosPath("qbbs/", Env({}), "/").text, "/qbbs/");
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

class ResolvePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "QBBS/MSG");
    Touch(dir_ / "QBBS/quickcfg.dat");
    Touch(dir_ / "QBBS/MSG/MsgHdr.BBS");
  }

  ResolvedPath Resolve(const std::string& relative) {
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
    EXPECT_EQ(resolved.error, 0) << c.given;
    EXPECT_EQ(resolved.path, dir_ / c.resolved) << c.given;
  }
}

TEST_F(ResolvePathTest, MissingLastComponentKeepsGivenName) {
  const ResolvedPath resolved = Resolve("qbbs/msg/Lastread.tmp");
  EXPECT_EQ(resolved.error, 0);
  EXPECT_EQ(resolved.path, dir_ / "QBBS/MSG/Lastread.tmp");
}

TEST_F(ResolvePathTest, MissingDirectoryOnTheWayIsPathNotFound) {
  for (const char* given : {"nodir/quickcfg.dat", "qbbs/nodir/x/y", "qbbs/quickcfg.dat/x"}) {
    EXPECT_EQ(Resolve(given).error, kPathNotFound) << given;
  }
}

TEST_F(ResolvePathTest, ExactMatchPreferredOverOthersDifferingInCase) {
  Touch(dir_ / "QBBS/AREAS.BBS");
  Touch(dir_ / "QBBS/Areas.bbs");
  EXPECT_EQ(Resolve("qbbs/AREAS.BBS").path, dir_ / "QBBS/AREAS.BBS");
  EXPECT_EQ(Resolve("qbbs/Areas.bbs").path, dir_ / "QBBS/Areas.bbs");
}

TEST_F(ResolvePathTest, SeveralMatchesWithoutExactOneThrowNamingThem) {
  Touch(dir_ / "QBBS/AREAS.BBS");
  Touch(dir_ / "QBBS/Areas.bbs");
  const HostPath path{dir_ / "qbbs/areas.bbs", 0};
  try {
    ResolvePath(path, "create");
    FAIL() << "no AmbiguousPathError";
  } catch (const AmbiguousPathError& error) {
    EXPECT_EQ(error.code(), kAccessDenied);
    EXPECT_EQ(error.location(), "create " + path.text);
    EXPECT_NE(error.notice().find("AREAS.BBS"), std::string::npos) << error.notice();
    EXPECT_NE(error.notice().find("Areas.bbs"), std::string::npos) << error.notice();
  }
}

TEST_F(ResolvePathTest, SeveralMatchingDirectoriesOnTheWayThrow) {
  fs::create_directories(dir_ / "QBBS/Menus");
  fs::create_directories(dir_ / "QBBS/MENUS");
  EXPECT_THROW(Resolve("qbbs/menus/main.mnu"), AmbiguousPathError);
  EXPECT_EQ(Resolve("qbbs/MENUS/main.mnu").path, dir_ / "QBBS/MENUS/main.mnu");
}

TEST(ResolvePathDriveTest, UnmappedDriveIsPathNotFoundWithOneNoticePerLetter) {
  std::vector<std::string> notices;
  SetDriveNoticeReceiver([&](const std::string& notice) { notices.push_back(notice); });
  const HostPath on_d = MapDosPath("D:\\QBBS\\", Env({}), "/");
  const HostPath on_e = MapDosPath("e:\\MSG\\msghdr.bbs", Env({}), "/");
  EXPECT_EQ(ResolvePath(on_d, "open").error, kPathNotFound);
  EXPECT_EQ(ResolvePath(on_d.Join("quickcfg.dat"), "open").error, kPathNotFound);
  EXPECT_EQ(ResolvePath(on_e, "open").error, kPathNotFound);
  EXPECT_EQ(ResolvePath(on_d, "create").error, kPathNotFound);
  SetDriveNoticeReceiver(nullptr);

  ASSERT_EQ(notices.size(), 2u);
  EXPECT_NE(notices[0].find("DOSDRIVE_D"), std::string::npos) << notices[0];
  EXPECT_NE(notices[1].find("DOSDRIVE_E"), std::string::npos) << notices[1];
  EXPECT_EQ(notices[0].find('\n'), std::string::npos) << "the notice is one line";
}

TEST(ResolvePathDriveTest, NoticeDroppedWithoutReceiver) {
  SetDriveNoticeReceiver(nullptr);
  EXPECT_EQ(ResolvePath(HostPath{"F:\\X", 'F'}, "open").error, kPathNotFound);
}

}  // namespace
}  // namespace brdshufl::host
