// What the undo material and the group of replacements rest on, as the Windows API gives it
// (run under wine in CI): hard links that keep the old file when its name is replaced, the put
// back, the room check, directory flushes, and replacements of files that are held open.
#include <gtest/gtest.h>
#include <windows.h>
// The file layer's names, not the macros of windows.h.
#undef CopyFile

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "host/disk.h"
#include "host/file_handle.h"
#include "host/file_seam.h"
#include "host/run_end.h"
#include "host/text_windows.h"

namespace brdshufl::host {
namespace {

using test_support::ListDir;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

HostPath Host(const std::string& path) { return {path, 0}; }

void Replace(const std::string& target, std::string_view text) {
  FileHandle handle = FileHandle::BeginReplacement(Host(target));
  handle.WriteAt(0, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  handle.Commit();
}

class WindowsMaterialTest : public ::testing::Test {
 protected:
  void TearDown() override { SetFaultPlan({}); }
  TempDir dir_;
};

// An original made by CreateHardLinkW is the old file itself: a replacement of the file's name
// leaves it with the old bytes, and renaming it back puts the file back as it was.
TEST_F(WindowsMaterialTest, LinkedOriginalKeepsTheOldFileAndPutsItBack) {
  const std::string file = dir_ / "MSGCFG.DAT";
  const std::string original = dir_ / "001-MSGCFG.DAT";
  WriteFile(file, "old areas");
  const std::optional<EntryInfo> before = Inspect(file);
  ASSERT_TRUE(before);
  ASSERT_EQ(TryLink(file, original), 0);
  EXPECT_EQ(Inspect(file)->Links, 2u);
  Replace(file, "new areas");
  EXPECT_EQ(ReadFile(file), "new areas");
  EXPECT_EQ(ReadFile(original), "old areas");
  EXPECT_EQ(Inspect(original)->Inode, before->Inode);
  RenameEntry(original, file);
  EXPECT_EQ(ReadFile(file), "old areas");
  EXPECT_EQ(Inspect(file)->Inode, before->Inode);
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"MSGCFG.DAT"});
}

// Where no link can be made (FAT, exFAT, a share) the reason comes back and nothing is made; the
// copy then holds the bytes.
TEST_F(WindowsMaterialTest, LinkThatCannotBeMadeLeavesNothingAndTheCopyHoldsTheBytes) {
  const std::string file = dir_ / "AREAS.BBS";
  WriteFile(file, "areas");
  EXPECT_NE(TryLink(file, dir_ / "NODIR/001-AREAS.BBS"), 0);
  EXPECT_NE(TryLink(dir_ / "NONE.BBS", dir_ / "002-NONE.BBS"), 0);
  EXPECT_EQ(CopyFile(file, dir_ / "003-AREAS.BBS").Value(), util::ChecksumOf("areas"));
  EXPECT_EQ(ReadFile(dir_ / "003-AREAS.BBS"), "areas");
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"003-AREAS.BBS", "AREAS.BBS"}));
}

// GetDiskFreeSpaceExW gives the room; the seam can make it none. Windows counts no entries.
TEST_F(WindowsMaterialTest, RoomComesFromTheVolumeAndTheSeamCanTakeItAway) {
  const std::optional<Room> room = RoomOf(dir_.path());
  ASSERT_TRUE(room);
  EXPECT_GT(room->Bytes, 0u);
  EXPECT_GT(room->BlockSize, 0u);
  EXPECT_GT(room->Inodes, 1'000'000u);
  FaultPlan plan;
  plan.FailAt = 1;
  plan.Error = ENOSPC;
  plan.Filter = "room";
  SetFaultPlan(plan);
  const std::optional<Room> none = RoomOf(dir_.path());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Bytes, 0u);
}

// A directory is flushed where the file system can (NTFS here) and no failure where it cannot;
// a directory that is not there is.
TEST_F(WindowsMaterialTest, DirectoryFlushAndJournalAppend) {
  SyncDirectory(dir_.path());
  EXPECT_THROW(SyncDirectory(dir_ / "NODIR"), RunError);
  WriteFileDurably(dir_ / "JOURNAL", "armed\n");
  AppendDurably(dir_ / "JOURNAL", "replaced\n");
  EXPECT_EQ(ReadWholeFile(dir_ / "JOURNAL"), "armed\nreplaced\n");
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"JOURNAL"});
}

// In a group, a file the run itself holds open (a step reads the file it rewrites) takes its new
// bytes at the group's commit and keeps its attributes; the old file goes when the run lets it go.
TEST_F(WindowsMaterialTest, GroupReplacesAFileTheRunHoldsOpen) {
  const std::string file = dir_ / "MSGHDR.BBS";
  WriteFile(file, "old headers");
  ASSERT_TRUE(
      ::SetFileAttributesW(WidePath(file).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  {
    FileHandle reader;
    ASSERT_EQ(FileHandle::Open(Host(file), FileHandle::Access::kReadOnly, reader), 0);
    ReplacementGroup group;
    Replace(file, "new headers");
    EXPECT_EQ(ReadFile(file), "old headers");
    group.Commit();
    EXPECT_EQ(ReadFile(file), "new headers");
    std::vector<uint8_t> bytes(11);
    reader.ReadAt(0, bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old headers");
  }
  EXPECT_EQ(::GetFileAttributesW(WidePath(file).c_str()) & FILE_ATTRIBUTE_HIDDEN,
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"MSGHDR.BBS"});
}

// Another program that opens a file without letting it be renamed, once its new file is written,
// stops the group at that file with access denied: the files before it are replaced, it stays as
// it was (the import's rollback puts the others back), and the group dropped leaves no new file.
TEST_F(WindowsMaterialTest, FileHeldByAnotherProgramStopsTheGroupAtIt) {
  const std::string first = dir_ / "MSGCFG.DAT";
  const std::string held = dir_ / "MSGIDX.BBS";
  WriteFile(first, "old areas");
  WriteFile(held, "old index");
  HANDLE other = INVALID_HANDLE_VALUE;
  {
    ReplacementGroup group;
    Replace(first, "new areas");
    Replace(held, "new index");
    other = ::CreateFileW(WidePath(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    try {
      group.Commit();
      ADD_FAILURE() << "the held file was replaced";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), 5);
      EXPECT_EQ(error.location(), "rename " + held);
    }
  }
  ::CloseHandle(other);
  EXPECT_EQ(ReadFile(first), "new areas");
  EXPECT_EQ(ReadFile(held), "old index");
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"MSGCFG.DAT", "MSGIDX.BBS"}));
}

}  // namespace
}  // namespace brdshufl::host
