// End-to-end tests of how a run finds the installation: QUICK in its host and DOS forms,
// DOSDRIVE_X, names matched ignoring letter case, and the ends when QUICKCFG.DAT does not read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/driver_support.h"
#include "support/e2e.h"

namespace brdshufl::e2e {
namespace {

const std::vector<std::string> kNames = {"First Area", "", "Third Area"};

std::vector<std::string> Slots(const std::vector<std::string>& names) {
  std::vector<std::string> slots = names;
  slots.resize(kBoardSlots);
  return slots;
}

// Replaces "{ROOT}" with the test's directory and "{QBBS}" with the QuickBBS directory.
std::string Expand(std::string text, const TempDir& dir, const Fixture& fixture) {
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"{ROOT}", dir.path()}, {"{QBBS}", fixture.quick()}}) {
    for (size_t at; (at = text.find(key)) != std::string::npos;)
      text.replace(at, key.size(), value);
  }
  return text;
}

struct ConfigFailureCase {
  const char* name;
  const char* quick;  // QUICK, expanded
  int config_size;    // bytes of QUICKCFG.DAT, -1 for none, -2 for a directory of that name
  int code;
  const char* location;  // expanded
  bool names_quick;      // the file does not open: a line before says where QUICK points
};

void PrintTo(const ConfigFailureCase& c, std::ostream* os) { *os << c.name; }

class InstallationRunConfigFailure : public ::testing::TestWithParam<ConfigFailureCase> {};

// When QUICKCFG.DAT does not read, the run ends with the error's number and a screen that holds
// the "Runtime error" line, after a line on QUICK when the file does not open, and writes
// nothing.
TEST_P(InstallationRunConfigFailure, EndsWithTheErrorNumber) {
  const ConfigFailureCase& c = GetParam();
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteAreas(kNames);
  if (c.config_size >= 0) {
    WriteFile(fixture.QuickFile("QUICKCFG.DAT"),
              RecordBytes(fixture.config()).substr(0, static_cast<size_t>(c.config_size)));
  } else if (c.config_size == -2) {
    std::filesystem::create_directory(fixture.QuickFile("QUICKCFG.DAT"));
  }
  const auto before = SnapshotTree(dir.path());
  RunOptions options;
  options.env = {{"QUICK", Expand(c.quick, dir, fixture)}};

  const RunResult result = RunPlain(fixture, {"/L"}, options);

  EXPECT_EQ(result.exit_code, c.code);
  std::vector<std::string> expected = {kNothingChangedLine};
  if (c.names_quick) expected.push_back(QuickNoticeText(Expand(c.quick, dir, fixture)));
  expected.push_back(RuntimeErrorText(c.code, Expand(c.location, dir, fixture)));
  EXPECT_EQ(Lines(result.out), expected);
  EXPECT_EQ(SnapshotTree(dir.path()), before);
  EXPECT_EQ(ListDir(fixture.work()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallationRunConfigFailure,
    ::testing::Values(
        ConfigFailureCase{"Missing", "{QBBS}", -1, 2, "open {QBBS}/QUICKCFG.DAT", true},
        ConfigFailureCase{"DirectoryOnTheWayMissing", "{ROOT}/nope/qbbs", 2084, 3,
                          "open {ROOT}/nope/qbbs/QUICKCFG.DAT", true},
        ConfigFailureCase{"QuickNamesAFile", "{QBBS}/msgcfg.dat", 2084, 3,
                          "open {QBBS}/msgcfg.dat/QUICKCFG.DAT", true},
        ConfigFailureCase{"DotsOnTheWay", "{ROOT}/WORK/../qbbs/./", -1, 2,
                          "open {QBBS}/QUICKCFG.DAT", true},
        ConfigFailureCase{"OneByteShort", "{QBBS}", 2083, 100, "read {QBBS}/QUICKCFG.DAT", false},
        ConfigFailureCase{"Empty", "{QBBS}", 0, 100, "read {QBBS}/QUICKCFG.DAT", false},
        ConfigFailureCase{"ADirectory", "{QBBS}", -2, 5, "open {QBBS}/QUICKCFG.DAT", true}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A read-only copy of an installation (a backup, a mounted archive): /L, which changes nothing,
// opens every file read-only and lists it; /O, which prepares a change, opens QUICKCFG.DAT for
// writing too and reports the read-only file at once, before the operator edits a list, as the
// import and its preview do.
TEST(InstallationRun, ReadOnlyInstallationIsListedAndRefusedForAnExport) {
  BRDSHUFL_SKIP_FOR_WINDOWS("an unprivileged Linux user (setpriv)");
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteBasic(kNames);
  for (const std::string& file : ListDir(fixture.quick())) {
    ::chmod(fixture.QuickFile(file).c_str(), 0444);
  }
  ::chmod(fixture.quick().c_str(), 0555);
  ::chmod(fixture.work().c_str(), 0777);
  const auto quick_before = SnapshotTree(fixture.quick());

  const RunResult listing = RunUnprivileged(fixture, {"/L"});

  EXPECT_EQ(listing.exit_code, 0) << listing.out << listing.err;
  EXPECT_EQ(Lines(listing.out), ListingScreen());
  EXPECT_EQ(ReadFile(fixture.WorkFile("MSGCFG.LST")), ListingBytes(Slots(kNames)));
  std::filesystem::remove(fixture.WorkFile("MSGCFG.LST"));

  // QUICK names the right directory: what stops this user is said instead, by every switch that
  // changes files and by the preview of an import.
  for (const char* mode : {"/O", "/I", "/C", "/P"}) {
    const RunResult refused = RunUnprivileged(fixture, {mode});

    EXPECT_EQ(refused.exit_code, 5) << mode << refused.err;
    EXPECT_EQ(Lines(refused.out),
              (std::vector<std::string>{
                  kNothingChangedLine, "QUICKCFG.DAT Cannot Be Opened For Writing By This User",
                  RuntimeErrorText(5, "open " + fixture.quick() + "/QUICKCFG.DAT")}))
        << mode;
    EXPECT_EQ(SnapshotTree(fixture.quick()), quick_before) << mode;
    EXPECT_EQ(ListDir(fixture.work()), std::vector<std::string>{}) << mode;
  }
  ::chmod(fixture.quick().c_str(), 0755);
  ::chmod(fixture.work().c_str(), 0755);
}

TEST(InstallationRun, AConfigLongerThanItsRecordReads) {
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteBasic(kNames);
  WriteFile(fixture.QuickFile("QUICKCFG.DAT"),
            RecordBytes(fixture.config()) + std::string(100, '\x01'));

  const RunResult result = RunPlain(fixture, {"/L"});

  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(ReadFile(fixture.WorkFile("MSGCFG.LST")), ListingBytes(Slots(kNames)));
}

struct QuickCase {
  const char* name;
  const char* quick;     // expanded
  const char* dos_root;  // DOSDRIVE_C, expanded; nullptr for none
};

void PrintTo(const QuickCase& c, std::ostream* os) { *os << c.name; }

class InstallationRunQuickForms : public ::testing::TestWithParam<QuickCase> {};

// Every form of QUICK that names the QuickBBS directory finds the installation.
TEST_P(InstallationRunQuickForms, FindsTheInstallation) {
  const QuickCase& c = GetParam();
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteBasic(kNames);
  const auto quick_before = SnapshotTree(fixture.quick());
  RunOptions options;
  options.env = {{"QUICK", Expand(c.quick, dir, fixture)}};
  if (c.dos_root != nullptr)
    options.env.emplace_back("DOSDRIVE_C", Expand(c.dos_root, dir, fixture));

  const RunResult result = RunPlain(fixture, {"/L"}, options);

  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(Lines(result.out), ListingScreen());
  EXPECT_EQ(ReadFile(fixture.WorkFile("MSGCFG.LST")), ListingBytes(Slots(kNames)));
  EXPECT_EQ(SnapshotTree(fixture.quick()), quick_before);
}

INSTANTIATE_TEST_SUITE_P(Forms, InstallationRunQuickForms,
                         ::testing::Values(QuickCase{"HostPath", "{QBBS}", nullptr},
                                           QuickCase{"HostPathWithSlash", "{QBBS}/", nullptr},
                                           QuickCase{"HostPathWithBackslash", "{QBBS}\\", nullptr},
                                           QuickCase{"HostPathInOtherCase", "{ROOT}/qbbs", nullptr},
                                           QuickCase{"Relative", "../QBBS", nullptr},
                                           QuickCase{"RelativeDos", "..\\qbbs\\", nullptr},
                                           QuickCase{"Dos", "C:\\QBBS", "{ROOT}"},
                                           QuickCase{"DosWithBackslash", "C:\\QBBS\\", "{ROOT}/"},
                                           QuickCase{"DosLowerCase", "c:\\qbbs", "{ROOT}"},
                                           QuickCase{"DosWithSlashes", "C:/QBBS/", "{ROOT}"},
                                           QuickCase{"DosDriveRoot", "C:\\", "{QBBS}"},
                                           QuickCase{"DriveLetterOnly", "C:", "{QBBS}"}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(InstallationRun, DriveLetterWithoutVariableNamesTheVariable) {
  BRDSHUFL_SKIP_FOR_WINDOWS("on Windows a drive letter without DOSDRIVE_X names that drive");
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteBasic(kNames);
  RunOptions options;
  options.env = {{"QUICK", "D:\\QBBS"}, {"DOSDRIVE_C", dir.path()}};

  const RunResult result = RunPlain(fixture, {"/L"}, options);

  EXPECT_EQ(result.exit_code, 3);
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 4u) << result.out;
  EXPECT_NE(lines[0].find("DOSDRIVE_D"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], kNothingChangedLine);
  EXPECT_EQ(lines[2], QuickNoticeText("D:\\QBBS"));
  EXPECT_EQ(lines[3], RuntimeErrorText(3, "open D:\\QBBS\\QUICKCFG.DAT"));
  EXPECT_EQ(ListDir(fixture.work()), std::vector<std::string>{});
}

class InstallationRunNoQuick : public ::testing::TestWithParam<bool> {};

// Without QUICK the installation is looked for in the root directory.
TEST_P(InstallationRunNoQuick, LooksInTheRootDirectory) {
  const bool set_empty = GetParam();
  for (const auto& name : ListDir("/")) {
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower == "quickcfg.dat") GTEST_SKIP() << "this host has /" << name;
  }
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteBasic(kNames);
  RunOptions options;
  options.cwd = fixture.work();
  if (set_empty) {
    options.env = {{"QUICK", ""}};
  } else {
    options.unset = {"QUICK"};
  }

  const RunResult result = RunBrdshufl({"/L"}, options);

  EXPECT_TRUE(IsPlainText(result.out));
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{kNothingChangedLine, QuickNoticeText(""),
                                      RuntimeErrorText(2, "open /QUICKCFG.DAT")}));
  EXPECT_EQ(ListDir(fixture.work()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Unset, InstallationRunNoQuick, ::testing::Values(false, true),
                         [](const auto& test_case) {
                           return test_case.param ? "Empty" : "NotSet";
                         });

class InstallationRunCaseOnDisk : public ::testing::TestWithParam<std::vector<std::string>> {};

// The files on disk may carry their names in any case.
TEST_P(InstallationRunCaseOnDisk, FindsTheFiles) {
  const std::string& config_name = GetParam()[0];
  const std::string& areas_name = GetParam()[1];
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteBasic(kNames);
  std::filesystem::rename(fixture.QuickFile("QUICKCFG.DAT"), fixture.QuickFile(config_name));
  std::filesystem::rename(fixture.QuickFile("MSGCFG.DAT"), fixture.QuickFile(areas_name));
  const auto quick_before = SnapshotTree(fixture.quick());

  const RunResult result = RunPlain(fixture, {"/L"});

  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(ReadFile(fixture.WorkFile("MSGCFG.LST")), ListingBytes(Slots(kNames)));
  EXPECT_EQ(SnapshotTree(fixture.quick()), quick_before);
}

INSTANTIATE_TEST_SUITE_P(Names, InstallationRunCaseOnDisk,
                         ::testing::Values(std::vector<std::string>{"QUICKCFG.DAT", "MSGCFG.DAT"},
                                           std::vector<std::string>{"quickcfg.dat", "msgcfg.dat"},
                                           std::vector<std::string>{"QuickCfg.Dat", "MsgCfg.dAT"}));

// Two entries that match a name ignoring case, whether or not one of them has the spelling the
// program or QUICK gives: on DOS they would be one file, so the run stops with a message naming
// both and writes nothing.
struct AmbiguousCase {
  const char* name;
  const char* quick;    // QUICK, expanded
  const char* renamed;  // the fixture's QUICKCFG.DAT takes this name first (nullptr: it stays)
  const char* first;    // path below the test directory, as the fixture has it
  const char* second;   // a second entry that differs from it only in case
  bool directory;
  const char* location;  // expanded
};

void PrintTo(const AmbiguousCase& c, std::ostream* os) { *os << c.name; }

class InstallationRunAmbiguous : public ::testing::TestWithParam<AmbiguousCase> {};

TEST_P(InstallationRunAmbiguous, StopsNamingBoth) {
  const AmbiguousCase& c = GetParam();
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteBasic(kNames);
  if (c.renamed != nullptr)
    std::filesystem::rename(fixture.QuickFile("QUICKCFG.DAT"), dir / c.renamed);
  if (c.directory) {
    std::filesystem::create_directory(dir / c.second);
  } else {
    std::filesystem::copy_file(dir / c.first, dir / c.second);
  }
  const auto before = SnapshotTree(dir.path());
  RunOptions options;
  options.env = {{"QUICK", Expand(c.quick, dir, fixture)}};

  const RunResult result = RunPlain(fixture, {"/L"}, options);

  EXPECT_EQ(result.exit_code, 5);
  const std::string first_name = std::filesystem::path(c.first).filename().string();
  const std::string second_name = std::filesystem::path(c.second).filename().string();
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 2u) << result.out;
  const std::string& notice = lines[lines.size() - 2];
  EXPECT_TRUE(notice.starts_with("More than one file in ")) << notice;
  EXPECT_NE(notice.find(" " + first_name), std::string::npos) << notice;
  EXPECT_NE(notice.find(" " + second_name), std::string::npos) << notice;
  EXPECT_EQ(lines.back(), ClashErrorText(Expand(c.location, dir, fixture)));
  EXPECT_EQ(SnapshotTree(dir.path()), before);
  EXPECT_EQ(ListDir(fixture.work()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Entries, InstallationRunAmbiguous,
    ::testing::Values(AmbiguousCase{"ConfigWithTheProgramsSpelling", "{QBBS}", nullptr,
                                    "QBBS/QUICKCFG.DAT", "QBBS/quickcfg.dat", false,
                                    "open {QBBS}/QUICKCFG.DAT"},
                      AmbiguousCase{"ConfigWithoutTheProgramsSpelling", "{QBBS}",
                                    "QBBS/QuickCfg.Dat", "QBBS/QuickCfg.Dat", "QBBS/quickcfg.dat",
                                    false, "open {QBBS}/QUICKCFG.DAT"},
                      AmbiguousCase{"AreaConfig", "{QBBS}", nullptr, "QBBS/MSGCFG.DAT",
                                    "QBBS/Msgcfg.Dat", false, "open {QBBS}/MSGCFG.DAT"},
                      AmbiguousCase{"DirectoryWithTheSpellingOfQuick", "{QBBS}", nullptr, "QBBS",
                                    "Qbbs", true, "open {QBBS}/QUICKCFG.DAT"},
                      AmbiguousCase{"DirectoryWithoutTheSpellingOfQuick", "{ROOT}/qbbs", nullptr,
                                    "QBBS", "Qbbs", true, "open {ROOT}/qbbs/QUICKCFG.DAT"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace brdshufl::e2e
