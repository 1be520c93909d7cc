// The Windows host layer's own tests: paths, files and error numbers as the Windows API meets
// them (run under wine in CI).
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "host/dos_errors.h"
#include "host/file_handle.h"
#include "host/native_fs.h"
#include "host/path.h"
#include "host/text_windows.h"
#include "host/windows_errors.h"

namespace brdshufl::host {
namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) {
    const auto found = vars.find(std::string(name));
    return found == vars.end() ? std::string() : found->second;
  };
}

TEST(WindowsErrorsTest, WindowsCodesGiveTheDosErrorNumbers) {
  struct Case {
    DWORD code;
    IoKind kind;
    int dos;
  };
  for (const Case& c : std::vector<Case>{{ERROR_FILE_NOT_FOUND, IoKind::kOpen, 2},
                                         {ERROR_PATH_NOT_FOUND, IoKind::kOpen, 3},
                                         {ERROR_INVALID_DRIVE, IoKind::kOpen, 3},
                                         {ERROR_TOO_MANY_OPEN_FILES, IoKind::kOpen, 4},
                                         {ERROR_ACCESS_DENIED, IoKind::kOpen, 5},
                                         {ERROR_SHARING_VIOLATION, IoKind::kOpen, 5},
                                         {ERROR_LOCK_VIOLATION, IoKind::kWrite, 5},
                                         {ERROR_WRITE_PROTECT, IoKind::kWrite, 5},
                                         {ERROR_NOT_SAME_DEVICE, IoKind::kOther, 17},
                                         {ERROR_DISK_FULL, IoKind::kWrite, 101},
                                         {ERROR_HANDLE_DISK_FULL, IoKind::kWrite, 101},
                                         {ERROR_INVALID_HANDLE, IoKind::kRead, 103},
                                         {ERROR_NOT_READY, IoKind::kOpen, 152},
                                         {ERROR_CRC, IoKind::kRead, 162},
                                         {ERROR_INVALID_FUNCTION, IoKind::kWrite, 101},
                                         {ERROR_INVALID_FUNCTION, IoKind::kRead, 162}}) {
    EXPECT_EQ(DosErrorFromWindowsError(c.code, c.kind), c.dos) << c.code;
  }
}

TEST(WindowsPathTest, DrivesAreNativeUnlessMappedAndBothSeparatorsCount) {
  const std::string start = "C:/WORK";
  EXPECT_EQ(MapDosPath("C:\\QBBS\\MSG\\", Env({}), start).Text, "C:/QBBS/MSG/");
  EXPECT_EQ(MapDosPath("c:/qbbs", Env({}), start).Text, "C:/qbbs");
  EXPECT_EQ(MapDosPath("C:\\QBBS", Env({{"DOSDRIVE_C", "D:\\BBS\\"}}), start).Text, "D:/BBS/QBBS");
  EXPECT_EQ(MapDosPath("\\QBBS", Env({}), start).Text, "C:/QBBS");
  EXPECT_EQ(MapDosPath("MENUS", Env({}), start).Text, "C:/WORK/MENUS");
  EXPECT_EQ(MapDosPath("\\\\SERVER\\BBS\\QBBS", Env({}), start).Text, "//SERVER/BBS/QBBS");
  EXPECT_EQ(MapDosPath("C:\\QBBS", Env({}), start).UnmappedDrive, 0);
}

TEST(WindowsPathTest, NamesAreMatchedIgnoringCaseUnderTheirOwnSpelling) {
  TempDir dir;
  WriteFile(dir / "QuickCfg.Dat", "x");
  const std::string dos_dir = dir.path();
  const ResolvedPath resolved =
      ResolvePath(MapDosPath(dos_dir + "\\QUICKCFG.DAT", Env({}), "C:/"), "open");
  EXPECT_EQ(resolved.Error, 0);
  EXPECT_EQ(resolved.Path, dir / "QuickCfg.Dat");
  // A name no entry matches is created in upper case, as DOS stores it.
  EXPECT_EQ(ResolvePath(MapDosPath(dos_dir + "/msgcfg.lst", Env({}), "C:/"), "create").Path,
            dir / "MSGCFG.LST");
  EXPECT_EQ(ResolvePath(MapDosPath(dos_dir + "/NONE/X.DAT", Env({}), "C:/"), "open").Error, 3);
}

TEST(WindowsFileTest, ReplacementTakesThePlaceOfTheFileAndKeepsItsAttributes) {
  TempDir dir;
  const std::string target = dir / "MSGINFO.BBS";
  WriteFile(target, "old");
  ASSERT_TRUE(::SetFileAttributesW(WidePath(target).c_str(), FILE_ATTRIBUTE_HIDDEN));
  FileHandle reader;
  ASSERT_EQ(FileHandle::Open(ExactDirectory(target), FileHandle::Access::kReadOnly, reader), 0);

  FileHandle replacement = FileHandle::BeginReplacement(ExactDirectory(target));
  const std::string bytes = "the new file";
  replacement.WriteAt(0, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  replacement.Commit();
  reader.Close();

  EXPECT_EQ(ReadFile(target), "the new file");
  EXPECT_NE(::GetFileAttributesW(WidePath(target).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(test_support::ListDir(dir.path()), std::vector<std::string>{"MSGINFO.BBS"});
}

TEST(WindowsFileTest, ReadOnlyFileIsNotReplaced) {
  TempDir dir;
  const std::string target = dir / "USERS.BBS";
  WriteFile(target, "old");
  ASSERT_TRUE(::SetFileAttributesW(WidePath(target).c_str(), FILE_ATTRIBUTE_READONLY));
  try {
    (void)FileHandle::BeginReplacement(ExactDirectory(target));
    ADD_FAILURE() << "replaced a read-only file";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kAccessDenied);
  }
  ::SetFileAttributesW(WidePath(target).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFile(target), "old");
}

TEST(WindowsFileTest, FileHeldWithoutSharingIsAccessDenied) {
  TempDir dir;
  const std::string path = dir / "MSGHDR.BBS";
  WriteFile(path, "x");
  const HANDLE held = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  FileHandle handle;
  EXPECT_EQ(FileHandle::Open(ExactDirectory(path), FileHandle::Access::kReadWrite, handle), 5);
  ::CloseHandle(held);
  EXPECT_EQ(FileHandle::Open(ExactDirectory(path), FileHandle::Access::kReadWrite, handle), 0);
}

TEST(WindowsFileTest, DirectoryListingAndTimes) {
  TempDir dir;
  WriteFile(dir / "A.MNU", "a");
  WriteFile(dir / "b.mnu", "b");
  std::vector<std::string> names;
  ASSERT_EQ(native::ListDirectory(dir.path(), names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.MNU", "b.mnu"}));
  ASSERT_EQ(native::SetPathInfo(dir / "A.MNU", 0666, 0, 0, 1'000'000'000, 500), 0);
  native::Status status;
  ASSERT_EQ(native::StatPath(dir / "A.MNU", native::Follow::kLinks, status), 0);
  EXPECT_EQ(status.MtimeSeconds, 1'000'000'000);
  EXPECT_EQ(status.Size, 1u);
  EXPECT_FALSE(status.Directory);
}

}  // namespace
}  // namespace brdshufl::host
