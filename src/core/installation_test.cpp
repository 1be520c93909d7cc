/*
 * Loads installations from scratch directories and checks where their paths land, what is taken
 * from QUICKCFG.DAT and how a failed load reports itself. The fixture moves into a work directory,
 * writes a configuration record and passes a map to LoadInstallation in place of the environment.
 * Tests that expect success compare the result of Load; those that expect failure compare the
 * code, location or notice of the error LoadError hands back. The current directory belongs to the
 * whole process, so these tests cannot share a process with others running at the same time.
 */
#include "core/installation.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "common/scratch.h"
#include "host/file_seam.h"
#include "host/file_system.h"
#include "host/keyboard.h"
#include "host/run_end.h"

namespace brdshufl {
namespace {

namespace fs = std::filesystem;

// A fresh directory (its real path, without symbolic links) that is the current directory's
// parent for the test: the test runs in its subdirectory "work".
class InstallationTest : public ::testing::Test {
 protected:
  // LoadInstallation takes the start directory from the current directory, so the change has to
  // come before any load. The old directory is saved first for TearDown.
  void SetUp() override {
    fs::create_directory(dir_ + "/work");
    saved_cwd_ = fs::current_path();
    fs::current_path(dir_ + "/work");
  }

  // Runs before the members are destroyed, so the process has left the scratch directory by the
  // time temp_ goes. Clearing the fault plan keeps a leftover fault from reaching a later test.
  void TearDown() override {
    host::SetFaultPlan({});
    fs::current_path(saved_cwd_);
  }

  // Writes `size` bytes of `record` (padded with zeros) as QUICKCFG.DAT in `quick_dir`.
  void WriteQuickCfg(const std::string& quick_dir, const SystemConfigRecord& record,
                     size_t size = SystemConfigRecord::kSize) {
    fs::create_directories(quick_dir);
    std::string bytes(record.Bytes.begin(), record.Bytes.end());
    // Cuts as well as pads: kSize - 1 leaves a file of 2083 bytes, kSize + 100 makes one of 2184.
    bytes.resize(size, '\0');
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a load follows. Existing content is replaced, which lets a test write several sizes in turn.
    std::ofstream(quick_dir + "/QUICKCFG.DAT", std::ios::binary) << bytes;
  }

  Installation Load(std::map<std::string, std::string> vars,
                    host::RecordAccess access = host::RecordAccess::kReadWrite) {
    return LoadInstallation(
        [vars = std::move(vars)](std::string_view name) {
          const auto it = vars.find(std::string(name));
          // A variable missing from the map reads as empty, so unset and empty look alike to the
          // loading code.
          return it == vars.end() ? std::string() : it->second;
        },
        access);
  }

  // The RunError that loading throws; code -1 when it loads.
  RunError LoadError(std::map<std::string, std::string> vars,
                     host::RecordAccess access = host::RecordAccess::kReadWrite) {
    try {
      Load(std::move(vars), access);
    } catch (const RunError& error) {
      return error;
    }
    // No test expects -1, so a load that unexpectedly succeeds fails the caller's comparison.
    // Exceptions of other types are not caught and fail the test by themselves.
    return RunError(-1, "loaded");
  }

  // Must stay ahead of dir_, whose initializer calls temp_.path(): members are initialized in the
  // order of their declaration.
  test_support::TempDir temp_;
  std::string dir_ = temp_.path();
  fs::path saved_cwd_;
};

class HostQuickTest : public InstallationTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostQuickTest, QuickDirEndsWithOneSeparatorAndNamesTheInstallationFiles) {
  WriteQuickCfg(dir_ + "/qbbs", SystemConfigRecord{});
  // QuickDirectoryOf adds a backslash only when the value does not end with a separator, so all
  // three suffixes lead to the same directory text.
  const Installation inst = Load({{"QUICK", dir_ + "/qbbs" + GetParam()}});

  const std::string q = dir_ + "/qbbs/";
  EXPECT_EQ(inst.QuickDir, (host::HostPath{q, 0}));
  EXPECT_EQ(inst.QuickCfgFile.Text, q + "QUICKCFG.DAT");
  EXPECT_EQ(inst.MsgCfgFile.Text, q + "MSGCFG.DAT");
  EXPECT_EQ(inst.MsgCfgOldFile.Text, q + "MSGCFG.OLD");
  EXPECT_EQ(inst.AreasFile.Text, q + "AREAS.BBS");
  EXPECT_EQ(inst.CombinedFile.Text, q + "COMBINED.BBS");
}

INSTANTIATE_TEST_SUITE_P(TrailingSeparator, HostQuickTest, ::testing::Values("", "/", "\\"));

TEST_F(InstallationTest, DosQuickGoesThroughItsDriveVariableAndMatchesNamesIgnoringCase) {
  SystemConfigRecord record;
  record.SetMenuPath("C:\\QBBS\\MENUS\\");
  record.SetBoardRef16(42);
  WriteQuickCfg(dir_ + "/drive-c/qbbs", record);

  // The spellings vary the trailing separator, the case of the drive letter and the kind of slash;
  // all must reach the same directory through DOSDRIVE_C.
  for (const char* quick : {"C:\\QBBS", "C:\\QBBS\\", "c:/QBBS"}) {
    SCOPED_TRACE(quick);
    const Installation inst = Load({{"QUICK", quick}, {"DOSDRIVE_C", dir_ + "/drive-c"}});
    // The path keeps QBBS as QUICK spells it, although the directory on disk is qbbs. That the
    // record is read all the same shows that letter case is settled when the file is opened, not
    // when the path is built.
    EXPECT_EQ(inst.QuickDir, (host::HostPath{dir_ + "/drive-c/QBBS/", 0}));
    EXPECT_EQ(inst.QuickCfgFile.Text, dir_ + "/drive-c/QBBS/QUICKCFG.DAT");
    EXPECT_EQ(inst.SystemConfig.Bytes, record.Bytes);
    // MenuPath stays exactly as stored, trailing backslash included; only MenuDir is trimmed and
    // mapped.
    EXPECT_EQ(inst.MenuPath, "C:\\QBBS\\MENUS\\");
    EXPECT_EQ(inst.MenuDir, (host::HostPath{dir_ + "/drive-c/QBBS/MENUS", 0}));
  }
}

// The menu directory loses one trailing separator; an empty MenuPath means the QuickBBS
// directory, a relative one a directory below the start directory.
TEST_F(InstallationTest, PlaceMenusMapsMenuPathOntoTheMenuDirectory) {
  const std::string start = dir_ + "/work";
  const std::string drive = dir_ + "/d";
  struct Case {
    const char* menu_path;
    host::HostPath dir;
  };
  const Case cases[] = {
      {"", {dir_ + "/qbbs/", 0}},
      {"MENUS\\", {start + "/MENUS", 0, start.size()}},
      {"D:\\MENUS\\\\", {drive + "/MENUS/", 0}},
      {"d:\\", {drive + "/", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu_path);
    Installation inst = InstallationPaths({dir_ + "/qbbs/", 0}, start);
    // InstallationPaths already puts the menus in the QuickBBS directory, so the cases with a path
    // show that PlaceMenus replaces this default.
    EXPECT_EQ(inst.MenuDir, inst.QuickDir);
    PlaceMenus(inst, c.menu_path, [&drive](std::string_view name) {
      return name == "DOSDRIVE_D" ? drive : std::string();
    });
    EXPECT_EQ(inst.MenuPath, c.menu_path);
    EXPECT_EQ(inst.MenuDir, c.dir);
  }
}

TEST_F(InstallationTest, RelativeQuickIsTakenFromTheStartDirectory) {
  WriteQuickCfg(dir_ + "/qbbs", SystemConfigRecord{});
  const Installation inst = Load({{"QUICK", "../qbbs"}});
  // The ".." stays in the text, not collapsed against the start directory. The last value is the
  // length of that start directory.
  EXPECT_EQ(inst.QuickCfgFile,
            (host::HostPath{dir_ + "/work/../qbbs/QUICKCFG.DAT", 0, (dir_ + "/work").size()}));
}

TEST_F(InstallationTest, UnsetOrEmptyQuickMeansTheRootDirectory) {
  for (const auto& vars :
       {std::map<std::string, std::string>{}, std::map<std::string, std::string>{{"QUICK", ""}}}) {
    const RunError error = LoadError(vars);
    // Error 2 depends on the root directory of the machine that runs the test holding no
    // QUICKCFG.DAT.
    EXPECT_EQ(error.code(), 2);
    // The root of the current directory: "/", or on Windows its drive's, "C:/".
    const std::string cwd = host::CurrentDirectory();
    // For /home/x the slash is at 0, which gives one character, "/"; for C:/x it is at 2, which
    // gives three, "C:/".
    const std::string root = cwd.substr(0, cwd.find('/') + 1);
    EXPECT_EQ(error.location(), "open " + root + "QUICKCFG.DAT");
    EXPECT_EQ(error.notice(),
              "QUICKCFG.DAT Is Looked For In /, As QUICK Is Not Set: QUICK Must Name The "
              "QuickBBS System Directory");
  }
}

TEST_F(InstallationTest, WorkFilesGoToTheStartDirectory) {
  WriteQuickCfg(dir_ + "/qbbs", SystemConfigRecord{});
  // QUICK differs from the start directory here, so a work file placed beside the QuickBBS files
  // would be noticed.
  const Installation inst = Load({{"QUICK", dir_ + "/qbbs"}});

  const std::string start = dir_ + "/work";
  EXPECT_EQ(inst.StartDir, start);
  // Only the file's own name is matched: the start directory is taken as the host spells it.
  EXPECT_EQ(inst.MsgCfgTmpFile, (host::HostPath{start + "/MSGCFG.TMP", 0, start.size()}));
  EXPECT_EQ(inst.MsgCfgIdxFile.Text, start + "/MSGCFG.IDX");
  EXPECT_EQ(inst.MsgCfgLstFile.Text, start + "/MSGCFG.LST");
  EXPECT_EQ(inst.BrdShuflNumFile.Text, start + "/BRDSHUFL.NUM");
}

// The message-base files of `inst`, all in the directory `dir` (ending with a separator).
void ExpectMessageBaseIn(const Installation& inst, const std::string& dir) {
  EXPECT_EQ(inst.MsgBaseDir, (host::HostPath{dir, 0}));
  EXPECT_EQ(inst.MsgHdrFile.Text, dir + "MSGHDR.BBS");
  EXPECT_EQ(inst.MsgIdxFile.Text, dir + "MSGIDX.BBS");
  EXPECT_EQ(inst.MsgToIdxFile.Text, dir + "MSGTOIDX.BBS");
  EXPECT_EQ(inst.MsgInfoFile.Text, dir + "MSGINFO.BBS");
  EXPECT_EQ(inst.MsgTxtFile.Text, dir + "MSGTXT.BBS");
  EXPECT_EQ(inst.LastReadFile.Text, dir + "LASTREAD.BBS");
  EXPECT_EQ(inst.LastReadWorkFile.Text, dir + "LASTREAD.TMP");
}

TEST_F(InstallationTest, EmptyMsgBasePathPutsTheMessageBaseInQuickDir) {
  WriteQuickCfg(dir_ + "/qbbs", SystemConfigRecord{});
  const Installation inst = Load({{"QUICK", dir_ + "/qbbs"}});
  ExpectMessageBaseIn(inst, dir_ + "/qbbs/");
  // An empty path makes LoadInstallation skip its second PlaceMessageBase call, so the placement
  // made by InstallationPaths stands.
  EXPECT_EQ(inst.MsgBaseDir, inst.QuickDir);
}

TEST_F(InstallationTest, MsgBasePathHoldsTheMessageBase) {
  SystemConfigRecord record;
  record.SetMsgBasePath("D:\\MSG\\");
  WriteQuickCfg(dir_ + "/qbbs", record);
  // The directory drive-d is never created: loading only maps the message-base path and does not
  // look for it on disk.
  const Installation inst = Load({{"QUICK", dir_ + "/qbbs"}, {"DOSDRIVE_D", dir_ + "/drive-d"}});

  ExpectMessageBaseIn(inst, dir_ + "/drive-d/MSG/");
  // The area files stay in the QuickBBS directory.
  EXPECT_EQ(inst.MsgCfgFile.Text, dir_ + "/qbbs/MSGCFG.DAT");
  EXPECT_EQ(inst.AreasFile.Text, dir_ + "/qbbs/AREAS.BBS");
  EXPECT_EQ(inst.CombinedFile.Text, dir_ + "/qbbs/COMBINED.BBS");
}

struct ExtendedCase {
  uint8_t stored;
  bool on;
};

// GoogleTest calls this to name a failing parameter. Without the conversion to int, the uint8_t
// would be printed as a character.
void PrintTo(const ExtendedCase& c, std::ostream* os) { *os << int{c.stored}; }

class ExtendedLastReadTest : public InstallationTest,
                             public ::testing::WithParamInterface<ExtendedCase> {};

// The values 2 and 255 guard the comparison with 1: a test for nonzero would turn the pointers on
// for them too.
TEST_P(ExtendedLastReadTest, IsOnOnlyForExactlyOne) {
  SystemConfigRecord record;
  record.SetExtendedLastRead(GetParam().stored);
  WriteQuickCfg(dir_, record);
  EXPECT_EQ(Load({{"QUICK", dir_}}).ExtendedLastRead, GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(Values, ExtendedLastReadTest,
                         ::testing::Values(ExtendedCase{1, true}, ExtendedCase{0, false},
                                           ExtendedCase{2, false}, ExtendedCase{255, false}));

TEST_F(InstallationTest, ExtraBytesAfterTheRecordAreIgnored) {
  SystemConfigRecord record;
  record.SetBoardRef8(9);
  WriteQuickCfg(dir_, record, SystemConfigRecord::kSize + 100);
  EXPECT_EQ(Load({{"QUICK", dir_}}).SystemConfig.Bytes, record.Bytes);
}

TEST_F(InstallationTest, ShortQuickCfgIsAReadPastTheEnd) {
  for (const size_t size : {size_t{0}, SystemConfigRecord::kSize - 1}) {
    SCOPED_TRACE(size);
    WriteQuickCfg(dir_, SystemConfigRecord{}, size);
    // The open succeeds and the read of record 0 fails. ReadSystemConfig attaches a notice only to
    // a failed open, so this error carries none.
    const RunError error = LoadError({{"QUICK", dir_}});
    EXPECT_EQ(error.code(), 100);
    EXPECT_EQ(error.location(), "read " + dir_ + "/QUICKCFG.DAT");
    EXPECT_EQ(error.notice(), "") << "the directory is right, the file is damaged";
  }
}

TEST_F(InstallationTest, MissingQuickCfgIsFileNotFoundNamingTheDirectoryOfQuick) {
  // With the directory in place only the file is missing, which gives error 2; a missing directory
  // gives 3.
  fs::create_directory(dir_ + "/qbbs");
  const RunError error = LoadError({{"QUICK", dir_ + "/qbbs"}});
  EXPECT_EQ(error.code(), 2);
  EXPECT_EQ(error.location(), "open " + dir_ + "/qbbs/QUICKCFG.DAT");
  // The notice quotes QUICK as it was set, without the separator that QuickDirectoryOf adds.
  EXPECT_EQ(error.notice(), "QUICKCFG.DAT Is Looked For In " + dir_ +
                                "/qbbs, Named By QUICK: QUICK Must Name The QuickBBS System "
                                "Directory");
}

TEST_F(InstallationTest, MissingDirectoryOnTheWayIsPathNotFound) {
  EXPECT_EQ(LoadError({{"QUICK", dir_ + "/no-such-dir"}}).code(), 3);
  // A drive letter that no DOSDRIVE variable maps names nothing.
  EXPECT_EQ(LoadError({{"QUICK", "E:\\QBBS"}}).code(), 3);
}

// QUICK names the right directory: the notice says what stopped this user instead.
TEST_F(InstallationTest, QuickCfgThatDoesNotOpenForWritingIsAccessDenied) {
  WriteQuickCfg(dir_, SystemConfigRecord{});
  // The file exists and is complete; the plan makes its open fail with EACCES, which is reported
  // as DOS error 5. As the entry is not a directory, the notice depends on the access asked for.
  host::SetFaultPlan({1, EACCES, "open " + dir_ + "/QUICKCFG.DAT", false});
  const RunError error = LoadError({{"QUICK", dir_}});
  EXPECT_EQ(error.code(), 5);
  EXPECT_EQ(error.notice(), "QUICKCFG.DAT Cannot Be Opened For Writing By This User");
  host::SetFaultPlan({1, EACCES, "open " + dir_ + "/QUICKCFG.DAT", false});
  EXPECT_EQ(LoadError({{"QUICK", dir_}}, host::RecordAccess::kReadOnly).notice(),
            "QUICKCFG.DAT Cannot Be Read By This User");
  // EIO is neither a missing file or path nor a denied access, so OpenFailureNotice returns an
  // empty text.
  host::SetFaultPlan({1, EIO, "open " + dir_ + "/QUICKCFG.DAT", false});
  EXPECT_EQ(LoadError({{"QUICK", dir_}}).notice(), "") << "its Runtime error line says it all";
}

TEST_F(InstallationTest, ReadOnlyAccessReadsAReadOnlyQuickCfg) {
  SystemConfigRecord record;
  record.SetBoardRef8(7);
  WriteQuickCfg(dir_, record);
  // Leaves the owner no write permission, so for an ordinary user the load works only because
  // kReadOnly does not ask for it; the default of Load is kReadWrite.
  fs::permissions(dir_ + "/QUICKCFG.DAT", fs::perms::owner_read);
  EXPECT_EQ(Load({{"QUICK", dir_}}, host::RecordAccess::kReadOnly).SystemConfig.Bytes,
            record.Bytes);
}

}  // namespace
}  // namespace brdshufl
