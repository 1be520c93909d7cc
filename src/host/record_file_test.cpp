/*
 * Runs record files against real files in a temporary directory, checking both what the object
 * returns and what ends up on disk. A test lays the file down with `WriteFile`, works on it
 * through `RecordFile`, then reads it back with `ReadFile`, so that a record held in the window
 * cannot pass for a written one. Fault plans make a chosen host call fail, and the same seam
 * counts calls, which shows how often the window is filled or written back. That plan outlives a
 * single object, so the fixture clears it after each test. The later tests cover replacements,
 * which reach their target at `Commit`.
 */
#include "host/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "fixtures/fault_plan.h"
#include "host/dos_errors.h"
#include "host/file_seam.h"
#include "host/run_end.h"

namespace brdshufl::host {
namespace {

namespace fs = std::filesystem;

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// Overwrites bytes of `path` at `offset` without going through the file layer.
void PokeBytes(const std::string& path, off_t offset, const std::string& bytes) {
  // Opened without O_CREAT or O_TRUNC: a missing file fails here, and the bytes around the poked
  // ones stay as they are.
  const int fd = ::open(path.c_str(), O_WRONLY);
  // A failed ASSERT returns from this helper alone; the calling test goes on.
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The names in `dir`, without their path, sorted because a directory is listed in no fixed order.
// Subdirectories and leftover temporaries are listed too, which is what lets a test prove that
// nothing stayed behind.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because this form of std::equal reads as many characters of `b`
  // as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast matters for bytes above 127: std::tolower is undefined for a negative char.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Permission bits with set-id and sticky bits, the file type masked off. A symbolic link is
// followed, and a failed stat gives 0, which no expected mode here equals.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

constexpr size_t kSize = 10;

// A record whose every byte tells its index and `version`, so that misplaced or stale records
// show.
std::string Record(uint64_t index, char version = 'a', size_t size = kSize) {
  // Record(12, 'b') is "12bbbbbbbb": the index stands over the front of a record filled with the
  // version.
  std::string record(size, version);
  const std::string number = std::to_string(index);
  // Both lengths are cut to `size`, so the record keeps its size even when the number is longer:
  // index 123 in 2 bytes gives "12".
  record.replace(0, std::min(number.size(), size), number.substr(0, size));
  return record;
}

// Records 0 to `count` - 1 end to end: Records(2) is "0aaaaaaaaa1aaaaaaaaa".
std::string Records(uint64_t count, char version = 'a', size_t size = kSize) {
  std::string bytes;
  for (uint64_t i = 0; i < count; ++i) bytes += Record(i, version, size);
  return bytes;
}

// A view, not a copy. A temporary string passed in lives until the end of the full expression, so
// `file.Write(1, Bytes(Record(1)))` holds, but the span must not be stored for later.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Copies the record out, so the result stays good when the window moves on. An index at or past
// Count() throws RunError from `Read`.
std::string ReadRecord(RecordFile& file, uint64_t index) {
  std::vector<uint8_t> record(file.record_size());
  file.Read(index, record);
  return {record.begin(), record.end()};
}

HostPath Host(const std::string& path) { return {path, 0}; }

class RecordFileTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a fault left set by one test does not hit the next.
  void TearDown() override { SetFaultPlan({}); }

  TempDir dir_;
  // Built from `dir_`, so it has to be declared after it: members are initialised in order of
  // declaration.
  const std::string file_ = dir_ / "MSGHDR.BBS";
};

TEST_F(RecordFileTest, CountIgnoresTrailingPartialRecordAndReadPastItFails) {
  WriteFile(file_, Records(2) + "part");
  RecordFile file = RecordFile::Open(Host(file_), kSize, RecordAccess::kReadOnly);
  // 24 bytes at 10 to a record: two whole records and 4 bytes over.
  EXPECT_EQ(file.Count(), 2u);
  EXPECT_EQ(file.TrailingByteCount(), 4u);
  EXPECT_EQ(ReadRecord(file, 0), Record(0));
  EXPECT_EQ(ReadRecord(file, 1), Record(1));
  try {
    // The 4 bytes at offset 20 are no record, so index 2 is past the end although the file has
    // bytes there.
    ReadRecord(file, 2);
    FAIL() << "read past the end succeeded";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kReadPastEnd);
    EXPECT_EQ(error.location(), "read " + file_);
  }
}

TEST_F(RecordFileTest, ReadOfEmptyFileIsReadPastEnd) {
  WriteFile(file_, "");
  RecordFile file = RecordFile::Open(Host(file_), kSize);
  EXPECT_EQ(file.Count(), 0u);
  EXPECT_EQ(file.TrailingByteCount(), 0u);
  EXPECT_THROW(ReadRecord(file, 0), RunError);
}

// A pass over more records than one window holds, rewriting some as it goes, as the header
// renumbering does.
TEST_F(RecordFileTest, SequentialPassRewritingSomeRecordsAcrossWindows) {
  // 64 KiB holds 350 records of 187 bytes (65,450 bytes), so a record size that does not divide
  // the window is tested as well.
  constexpr size_t kBig = 187;
  constexpr uint64_t kCount = 1000;  // about three windows
  WriteFile(file_, Records(kCount, 'a', kBig));
  std::string expected;
  {
    RecordFile file = RecordFile::Open(Host(file_), kBig);
    ASSERT_EQ(file.Count(), kCount);
    for (uint64_t i = 0; i < kCount; ++i) {
      ASSERT_EQ(ReadRecord(file, i), Record(i, 'a', kBig)) << i;
      // Every seventh record gives scattered changes; 340 to 359 gives an unbroken run of them
      // across record 350, where a first window of 64 KiB ends.
      const bool rewrite = i % 7 == 0 || (i >= 340 && i < 360);
      const std::string record = Record(i, rewrite ? 'b' : 'a', kBig);
      if (rewrite) file.Write(i, Bytes(record));
      expected += record;
    }
    file.Close();
  }
  // Compared after the close, so the bytes come from disk and include the last window's changes.
  EXPECT_EQ(ReadFile(file_), expected);
}

// The window goes back in one write from its first to its last written record; records
// between them go back as they were read, records outside the span are not written.
TEST_F(RecordFileTest, OnlyTheSpanOfWrittenRecordsIsWrittenBack) {
  WriteFile(file_, Records(10));
  RecordFile file = RecordFile::Open(Host(file_), kSize);
  // Brings all ten records, 100 bytes, into the window before anything changes on disk.
  for (uint64_t i = 0; i < 10; ++i) ReadRecord(file, i);
  file.Write(3, Bytes(Record(3, 'b')));
  file.Write(4, Bytes(Record(4, 'b')));
  file.Write(8, Bytes(Record(8, 'b')));
  // Another program changes records the window holds unchanged.
  const std::string sentinel(kSize, 'S');
  // Of the changed records, 5 and 7 lie between the written 3 and 8; 0, 2 and 9 lie outside.
  for (const off_t index : {0, 2, 5, 7, 9}) PokeBytes(file_, index * off_t{kSize}, sentinel);
  file.Close();

  const std::string bytes = ReadFile(file_);
  ASSERT_EQ(bytes.size(), 10 * kSize);
  // Outside the span 3 to 8 the other program's bytes survive.
  for (const uint64_t index : {0u, 2u, 9u}) {
    EXPECT_EQ(bytes.substr(index * kSize, kSize), sentinel) << index;
  }
  // Inside the span the window's older copy goes back over the sentinel. Whoever shares a file
  // with another writer has to reckon with this.
  for (const uint64_t index : {5u, 7u}) {
    EXPECT_EQ(bytes.substr(index * kSize, kSize), Record(index)) << index;
  }
  for (const uint64_t index : {3u, 4u, 8u}) {
    EXPECT_EQ(bytes.substr(index * kSize, kSize), Record(index, 'b')) << index;
  }
  EXPECT_EQ(bytes.substr(1 * kSize, kSize), Record(1));
}

TEST_F(RecordFileTest, WriteWithoutReadingFirstTouchesOnlyThatRecord) {
  WriteFile(file_, Records(10));
  RecordFile file = RecordFile::Open(Host(file_), kSize);
  file.Write(5, Bytes(Record(5, 'b')));
  file.Write(6, Bytes(Record(6, 'b')));
  // Records 4 and 7 are the neighbours of the written span 5 to 6. Had the window written back
  // more than that span, one of the two sentinels would be gone.
  PokeBytes(file_, 4 * kSize, std::string(kSize, 'S'));
  PokeBytes(file_, 7 * kSize, std::string(kSize, 'S'));
  file.Close();
  EXPECT_EQ(ReadFile(file_), Records(4) + std::string(kSize, 'S') + Record(5, 'b') +
                                 Record(6, 'b') + std::string(kSize, 'S') + Record(8) + Record(9));
}

TEST_F(RecordFileTest, WritesAreVisibleToLaterReads) {
  constexpr size_t kBig = 1000;  // 65 records to a window
  WriteFile(file_, Records(200, 'a', kBig));
  RecordFile file = RecordFile::Open(Host(file_), kBig);
  file.Write(1, Bytes(Record(1, 'b', kBig)));
  // Served while the change is still pending, so the read must see the window's bytes and not
  // those on disk.
  EXPECT_EQ(ReadRecord(file, 1), Record(1, 'b', kBig));
  // Record 150 is too far from record 1 to share its window, so the change has to be written back
  // before the window is refilled. The next read then gets it from disk.
  ReadRecord(file, 150);  // another window
  EXPECT_EQ(ReadRecord(file, 1), Record(1, 'b', kBig));
  file.Write(150, Bytes(Record(150, 'c', kBig)));
  ReadRecord(file, 0);
  EXPECT_EQ(ReadRecord(file, 150), Record(150, 'c', kBig));
}

TEST_F(RecordFileTest, AppendAddsAfterLastWholeRecord) {
  WriteFile(file_, Records(2) + "part");
  {
    RecordFile file = RecordFile::Open(Host(file_), kSize);
    // Goes to offset 20, over "part", not to the file's end at 24. The 4 trailing bytes are lost,
    // and the file ends at 40 bytes.
    file.Append(Bytes(Record(2, 'b')));
    file.Write(3, Bytes(Record(3, 'b')));  // at Count(): appends too
    EXPECT_EQ(file.Count(), 4u);
    EXPECT_EQ(ReadRecord(file, 2), Record(2, 'b'));
    EXPECT_EQ(ReadRecord(file, 3), Record(3, 'b'));
    EXPECT_EQ(ReadRecord(file, 0), Record(0));
    file.Close();
  }
  EXPECT_EQ(ReadFile(file_), Records(2) + Record(2, 'b') + Record(3, 'b'));
}

TEST_F(RecordFileTest, ManyAppendsToNewFile) {
  constexpr size_t kBig = 187;
  {
    RecordFile file = RecordFile::Create(Host(file_), kBig);
    // 149,600 bytes, more than two windows of 64 KiB, so appended records must go to disk along
    // the way and not just at the close.
    for (uint64_t i = 0; i < 800; ++i) file.Append(Bytes(Record(i, 'a', kBig)));
    EXPECT_EQ(file.Count(), 800u);
    // Record 3 has left the window by now, while 799 is the last one appended: one read goes back
    // to disk, the other to the newest records.
    EXPECT_EQ(ReadRecord(file, 3), Record(3, 'a', kBig));
    EXPECT_EQ(ReadRecord(file, 799), Record(799, 'a', kBig));
    file.Close();
  }
  EXPECT_EQ(ReadFile(file_), Records(800, 'a', kBig));
}

// A pass that reads records in place and writes them straight into the window of a replacement,
// in runs that end where either window ends, mixed with single appends: the same bytes as a
// record at a time, one host call per window of each file, though the replacement's windows end
// inside pages and its writes do not.
TEST_F(RecordFileTest, RunsReadAndAppendedInPlaceAcrossWindows) {
  constexpr size_t kBig = 187;
  constexpr uint64_t kCount = 1000;  // about three windows
  WriteFile(file_, Records(kCount, 'a', kBig) + "tail");
  const std::string copy = dir_ / "COPY.BBS";
  {
    RecordFile from = RecordFile::Open(Host(file_), kBig);
    WriteFile(copy, "old");
    RecordFile to = RecordFile::CreateReplacement(Host(copy), kBig);
    // Set once both files are open, so that the count below begins with the pass itself.
    SetFaultPlan({});
    uint64_t index = 0;
    while (index < from.Count()) {
      if (index % 100 == 5) {  // a single record now and then shifts the runs' ends
        to.Append(from.ReadRecords(index, 1));
        ++index;
        continue;
      }
      // 64 is the most that is asked for; a run stops early where the window ends, so the loop
      // goes by the size it got.
      const std::span<const uint8_t> run = from.ReadRecords(index, 64);
      ASSERT_EQ(run.size() % kBig, 0u);
      // A run of no records would leave `index` where it is and the loop without end.
      ASSERT_GE(run.size(), kBig);
      std::span<const uint8_t> left = run;
      while (!left.empty()) {
        // The room may be smaller than the run, since the two windows end at different records.
        // What is left goes into the next room.
        const std::span<uint8_t> room = to.AppendRecords(left.size() / kBig);
        // The span is the replacement's own window: copying into it is the append, and no further
        // call hands the bytes over.
        std::copy_n(left.begin(), room.size(), room.begin());
        left = left.subspan(room.size());
      }
      index += run.size() / kBig;
    }
    EXPECT_EQ(to.Count(), kCount);
    // Read before the commit, so it comes from the replacement's pending records.
    EXPECT_EQ(ReadRecord(to, 999), Record(999, 'a', kBig));
    to.Commit();
    // Rounded up: 187,000 bytes make 3 windows, so at most 2 * 3 + 3 = 9 calls for the reads of
    // one file and the writes of the other.
    const uint64_t windows = (kCount * kBig + 64 * 1024 - 1) / (64 * 1024);
    EXPECT_LE(CountedFileOperations(), 2 * windows + 3);  // and the commit's close, flush, rename
  }
  EXPECT_EQ(ReadFile(copy), Records(kCount, 'a', kBig));
}

// The windows of closed files are taken again by the next files, wider ones for narrower ones
// too: what the old file left in them never reaches a new file or a read, however short the
// new file is, and records held back at a page's end go on through a window that needs no
// widening.
TEST_F(RecordFileTest, WindowsLetGoOfCarryNoBytesIntoTheNextFiles) {
  constexpr size_t kBig = 187;
  // The 'x' filling appears in no expected result, so one stale byte from this file shows up in
  // the comparisons below.
  WriteFile(file_, Records(1000, 'x', kBig));
  const std::string copy = dir_ / "COPY.BBS";
  WriteFile(copy, "old");
  const std::string shorter = dir_ / "SHORT.BBS";
  WriteFile(shorter, Records(3, 's', kBig) + "t");
  {
    std::optional<RecordFile> old = RecordFile::Open(Host(file_), kBig);
    // The long pass in order is what makes this file take a wide window, full of 'x' records.
    for (uint64_t index = 0; index < old->Count();) {
      index += old->ReadRecords(index, 1000).size() / kBig;
    }
    // Files that hold every narrow window kept, so that only wide ones are left for the next.
    std::vector<RecordFile> holding;
    for (int i = 0; i < 4; ++i) {
      holding.push_back(RecordFile::Open(Host(shorter), kBig, RecordAccess::kReadOnly));
      EXPECT_EQ(ReadRecord(holding.back(), 2), Record(2, 's', kBig));
    }
    // Destroyed while `holding` still has its files open, so the window let go here is the one at
    // hand for the replacement.
    old.reset();
    RecordFile to = RecordFile::CreateReplacement(Host(copy), kBig);
    for (uint64_t i = 0; i < 800; ++i) to.Append(Bytes(Record(i, 'a', kBig)));
    // Three bytes that make no whole record, placed after the 800 records.
    to.AppendTrailingBytes(Bytes("end"));
    to.Commit();
  }
  EXPECT_EQ(ReadFile(copy), Records(800, 'a', kBig) + "end");
  {
    RecordFile file = RecordFile::Open(Host(shorter), kBig);
    // No read comes first, so what goes to disk has to be record 1 alone. Stale window bytes would
    // otherwise spoil records 0 and 2 or the trailing "t".
    file.Write(1, Bytes(Record(1, 'b', kBig)));
    file.Close();
  }
  EXPECT_EQ(ReadFile(shorter),
            Record(0, 's', kBig) + Record(1, 'b', kBig) + Record(2, 's', kBig) + "t");
  RecordFile file = RecordFile::Open(Host(shorter), kBig);
  // Ten are asked for and three exist: the run ends with the last whole record, and the "t" has to
  // be fetched on its own.
  const std::span<const uint8_t> all = file.ReadRecords(0, 10);
  EXPECT_EQ(std::string(all.begin(), all.end()),
            Record(0, 's', kBig) + Record(1, 'b', kBig) + Record(2, 's', kBig));
  EXPECT_EQ(file.ReadTrailingBytes(), std::vector<uint8_t>{'t'});
}

// No Close here: leaving the scope writes both the changed record and the appended one. A
// replacement does the opposite and drops its records.
TEST_F(RecordFileTest, DestructorWritesBackPendingRecords) {
  WriteFile(file_, Records(3));
  {
    RecordFile file = RecordFile::Open(Host(file_), kSize);
    file.Write(1, Bytes(Record(1, 'b')));
    file.Append(Bytes(Record(3, 'b')));
  }
  EXPECT_EQ(ReadFile(file_), Record(0) + Record(1, 'b') + Record(2) + Record(3, 'b'));
}

using RecordFileDeathTest = RecordFileTest;

// In a child process, so that a crash of the moved-from object fails only this test.
TEST_F(RecordFileDeathTest, MovedFileKeepsPendingRecords) {
  // Record 1 is still pending when the file is moved, and the moved-from object is destroyed
  // before record 2 is written. Exit code 0 says that both records reached the disk through the
  // object that took over.
  WriteFile(file_, Records(3));
  EXPECT_EXIT(
      {
        std::optional<RecordFile> held;
        {
          RecordFile file = RecordFile::Open(Host(file_), kSize);
          ReadRecord(file, 0);
          file.Write(1, Bytes(Record(1, 'b')));
          held.emplace(std::move(file));
        }
        held->Write(2, Bytes(Record(2, 'b')));
        held->Close();
        const bool kept = ReadFile(file_) == Record(0) + Record(1, 'b') + Record(2, 'b');
        std::_Exit(kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RecordFileTest, CreateEmptiesExistingFileKeepingItsName) {
  WriteFile(file_, Records(5));
  {
    // The lower-case name finds MSGHDR.BBS, so that entry is emptied. A second entry under the
    // given spelling would show in the listing below.
    RecordFile file = RecordFile::Create(Host(dir_ / "msghdr.bbs"), kSize);
    EXPECT_EQ(file.Count(), 0u);
    file.Append(Bytes(Record(0, 'b')));
    file.Close();
  }
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"MSGHDR.BBS"});
  EXPECT_EQ(ReadFile(file_), Record(0, 'b'));
}

TEST_F(RecordFileTest, OpenMatchesNameIgnoringCase) {
  WriteFile(file_, Records(2));
  RecordFile file = RecordFile::Open(Host(dir_ / "MsgHdr.bbs"), kSize);
  EXPECT_EQ(file.Count(), 2u);
  // Messages and later opens use this path, so it has to carry the spelling on disk and not the
  // caller's.
  EXPECT_EQ(file.path().Text, file_) << "the entry's own name";
}

TEST_F(RecordFileTest, OpenFailures) {
  struct Case {
    std::string path;
    int error;
    std::string shown;  // the real path in the location
  };
  fs::create_directory(dir_ / "SUBDIR");
  // The path shown depends on how far the lookup got: a name not found is shown in upper case, a
  // path whose directory is missing stays as given, and a match takes the entry's own spelling.
  for (const Case& c : {Case{dir_ / "missing.bbs", kFileNotFound, dir_ / "MISSING.BBS"},
                        Case{dir_ / "nodir/msghdr.bbs", kPathNotFound, dir_ / "nodir/msghdr.bbs"},
                        Case{dir_ / "subdir", kAccessDenied, dir_ / "SUBDIR"}}) {
    int error = 0;
    // The Try form reports by an empty result and `error`; the other form throws the same number
    // with a location. Both go through the same cases so that they cannot drift apart.
    EXPECT_FALSE(RecordFile::TryOpen(Host(c.path), kSize, error).has_value()) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
    try {
      RecordFile::Open(Host(c.path), kSize);
      ADD_FAILURE() << "opened " << c.path;
    } catch (const RunError& failure) {
      EXPECT_EQ(failure.code(), c.error);
      EXPECT_EQ(failure.location(), "open " + c.shown);
    }
  }
  int error = 0;
  EXPECT_FALSE(RecordFile::TryCreate(Host(dir_ / "nodir/x.bbs"), kSize, error).has_value());
  EXPECT_EQ(error, kPathNotFound);
  EXPECT_THROW(RecordFile::Create(Host(dir_ / "nodir/x.bbs"), kSize), RunError);
}

// One failing host call and what must come of it: `err` is the errno put in, `dos` the number that
// has to come out.
struct FaultCase {
  const char* name;
  // Limits which calls the fault counts. Empty means the first call of any sort, so an empty
  // filter in a write case also shows that no read goes ahead of the write.
  const char* filter;
  int err;
  int dos;
  // Picks the branch of the test and is also the first word of the expected location, so it must
  // be "read" or "write".
  const char* kind;
};

class RecordFileFaultTest : public RecordFileTest,
                            public ::testing::WithParamInterface<FaultCase> {};

// The fault hits the host call that fills the window or writes it back: the read of the first
// record, or the write-back at the close. A failed write-back writes nothing.
TEST_P(RecordFileFaultTest, FailsWithMappedNumberAndLocation) {
  const FaultCase& c = GetParam();
  WriteFile(file_, Records(4));
  RecordFile file = RecordFile::Open(Host(file_), kSize);
  // Set after the open, which would otherwise take the fault itself.
  SetFaultPlan(Fault(1, c.err, c.filter));
  const bool write = std::string(c.kind) == "write";
  try {
    if (write) {
      file.Write(0, Bytes(Record(0, 'b')));
      file.Write(1, Bytes(Record(1, 'b')));
      // The two writes just fill the window; the host call, and with it the fault, comes here.
      file.Close();
    } else {
      ReadRecord(file, 0);
    }
    FAIL() << "no fault";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), c.dos);
    EXPECT_EQ(error.location(), std::string(c.kind) + " " + file_);
  }
  SetFaultPlan({});
  EXPECT_EQ(ReadFile(file_), Records(4));
}

// ENOSPC and EPROTO both end as kDiskWriteError: a write that fails for a reason with no number of
// its own still counts as a disk write error. The case names become part of the test names, so
// they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFileFaultTest,
    ::testing::Values(FaultCase{"ReadDeviceError", "", EIO, kHardwareFailure, "read"},
                      FaultCase{"ReadAccessDenied", "read", EACCES, kAccessDenied, "read"},
                      FaultCase{"WriteDiskFull", "", ENOSPC, kDiskWriteError, "write"},
                      FaultCase{"WriteUnexplained", "write", EPROTO, kDiskWriteError, "write"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// A pass over many records calls the host once per window, not once per record.
TEST_F(RecordFileTest, SequentialPassCallsTheHostPerWindow) {
  constexpr uint64_t kCount = 20000;  // several windows of 64 KiB
  WriteFile(file_, Records(kCount));
  RecordFile file = RecordFile::Open(Host(file_), kSize);
  SetFaultPlan({});
  // Each record is read and then changed, so every window costs one read and one write-back.
  for (uint64_t i = 0; i < kCount; ++i) {
    ReadRecord(file, i);
    file.Write(i, Bytes(Record(i, 'b')));
  }
  file.Close();
  // 200,000 bytes round up to 4 windows, so the limit is 2 * 4 + 2 = 10 calls, against 40,000 if
  // each record went to the host by itself.
  const uint64_t windows = (kCount * kSize + 64 * 1024 - 1) / (64 * 1024);
  EXPECT_LE(CountedFileOperations(), 2 * windows + 2);
}

// A pass that goes on in order past its first window takes windows four times as wide; a read
// elsewhere after it still finds its record.
TEST_F(RecordFileTest, LongPassInOrderTakesWiderWindows) {
  constexpr size_t kBig = 100;
  constexpr uint64_t kCount = 10000;  // 1,000,000 bytes
  WriteFile(file_, Records(kCount, 'a', kBig));
  RecordFile file = RecordFile::Open(Host(file_), kBig);
  SetFaultPlan({});
  // ASSERT and not EXPECT: the first wrong record ends the test instead of reporting thousands.
  for (uint64_t i = 0; i < kCount; ++i) ASSERT_EQ(ReadRecord(file, i), Record(i, 'a', kBig)) << i;
  // A window of 64 KiB (655 records), then four of up to 256 KiB (2,621 records).
  EXPECT_EQ(CountedFileOperations(), 5u);
  // Far behind the window that the pass ended on, so it has to be filled again from near the start
  // of the file.
  EXPECT_EQ(ReadRecord(file, 7), Record(7, 'a', kBig));
  EXPECT_EQ(ReadRecord(file, 9999), Record(9999, 'a', kBig));
}

TEST_F(RecordFileTest, FaultOnOpenIsMappedNumber) {
  WriteFile(file_, Records(1));
  SetFaultPlan(Fault(1, EACCES));
  int error = 0;
  EXPECT_FALSE(RecordFile::TryOpen(Host(file_), kSize, error).has_value());
  EXPECT_EQ(error, kAccessDenied);
  // A new plan, since the first one counted its single fault down on the open above.
  SetFaultPlan(Fault(1, EMFILE));
  try {
    RecordFile::Open(Host(file_), kSize);
    FAIL() << "no fault";
  } catch (const RunError& failure) {
    EXPECT_EQ(failure.code(), kTooManyOpenFiles);
    EXPECT_EQ(failure.location(), "open " + file_);
  }
}

class RecordReplacementTest : public RecordFileTest {
 protected:
  void SetUp() override {
    WriteFile(file_, Records(3));
    // chmod is not subject to the umask, so the mode is exactly 0640. Under the common umask of
    // 022 a new file would get 0644, which makes a mode that was not carried over visible.
    ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
  }
};

TEST_F(RecordReplacementTest, CommitReplacesTargetKeepingPermissionBits) {
  RecordFile file = RecordFile::CreateReplacement(Host(file_), kSize);
  EXPECT_EQ(file.Count(), 0u);
  for (uint64_t i = 0; i < 5; ++i) file.Append(Bytes(Record(i, 'b')));
  EXPECT_EQ(ReadRecord(file, 4), Record(4, 'b'));

  // Until Commit, the target is as it was and the new file stands beside it.
  EXPECT_EQ(ReadFile(file_), Records(3));
  const std::vector<std::string> during = Entries(dir_.path());
  ASSERT_EQ(during.size(), 2u);
  // With two entries, the one that is not the target is the temporary.
  const std::string temp = during[0] == "MSGHDR.BBS" ? during[1] : during[0];
  // Never a name the program uses for a file of its own.
  for (const char* used :
       {"MSGHDR.BBS", "MSGCFG.TMP", "MSGCFG.OLD", "Combined.tmp", "Lastread.tmp", "BRDSHUFL.NUM"}) {
    // Case is ignored because files are looked up that way: a temporary called msgcfg.tmp would be
    // found by an open of MSGCFG.TMP.
    EXPECT_FALSE(EqualIgnoringCase(temp, used)) << temp;
  }

  file.Commit();
  EXPECT_EQ(ReadFile(file_), Records(5, 'b'));
  // The temporary takes the target's place as a new file, so the old mode has to be carried over
  // to it.
  EXPECT_EQ(ModeOf(file_), 0640u);
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"MSGHDR.BBS"});
}

// Leaving the scope without Commit drops the records, so an error thrown halfway through a rewrite
// leaves the old file whole.
TEST_F(RecordReplacementTest, UncommittedReplacementLeavesTargetAndNoTemporary) {
  {
    RecordFile file = RecordFile::CreateReplacement(Host(file_), kSize);
    file.Append(Bytes(Record(0, 'b')));
  }
  EXPECT_EQ(ReadFile(file_), Records(3));
  EXPECT_EQ(ModeOf(file_), 0640u);
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"MSGHDR.BBS"});
}

TEST_F(RecordReplacementTest, ClosedReplacementIsAbandoned) {
  RecordFile file = RecordFile::CreateReplacement(Host(file_), kSize);
  file.Append(Bytes(Record(0, 'b')));
  // Close on a replacement is no quiet commit: it removes the temporary at once, here while the
  // object still exists.
  file.Close();
  EXPECT_EQ(ReadFile(file_), Records(3));
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"MSGHDR.BBS"});
}

TEST_F(RecordReplacementTest, FailedCommitLeavesTargetAndNoTemporary) {
  {
    RecordFile file = RecordFile::CreateReplacement(Host(file_), kSize);
    file.Append(Bytes(Record(0, 'b')));
    // The filter lets other host calls pass and fails the commit itself.
    SetFaultPlan(Fault(1, ENOSPC, "commit"));
    try {
      file.Commit();
      FAIL() << "no fault";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), kDiskWriteError);
      // The location names the target, the file the user knows, and not the temporary.
      EXPECT_EQ(error.location(), "write " + file_);
    }
    SetFaultPlan({});
  }
  EXPECT_EQ(ReadFile(file_), Records(3));
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"MSGHDR.BBS"});
}

TEST_F(RecordReplacementTest, NameGivenInOtherCaseReplacesExistingEntry) {
  RecordFile file = RecordFile::CreateReplacement(Host(dir_ / "msghdr.bbs"), kSize);
  file.Append(Bytes(Record(0, 'b')));
  file.Commit();
  // One entry in its old spelling: the target's name comes from the directory, not from the
  // caller.
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"MSGHDR.BBS"});
  EXPECT_EQ(ReadFile(file_), Record(0, 'b'));
  EXPECT_EQ(ModeOf(file_), 0640u);
}

// The process's umask is read once, so the test takes it as it stands rather than setting one.
TEST_F(RecordReplacementTest, NewTargetGetsDefaultPermissions) {
  // The umask can be read only by setting it, so it is set to a passing value and put back at
  // once.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const std::string target = dir_ / "MSGCFG.DAT";
  {
    RecordFile file = RecordFile::CreateReplacement(Host(target), kSize);
    file.Append(Bytes(Record(0, 'b')));
    file.Commit();
  }
  EXPECT_EQ(ReadFile(target), Record(0, 'b'));
  // With no old file to take a mode from, the usual rule for new files holds: a umask of 022 gives
  // 0644.
  EXPECT_EQ(ModeOf(target), 0666u & ~static_cast<unsigned>(mask));
}

TEST_F(RecordReplacementTest, ThroughSymbolicLinkReplacesFileItNamesAndKeepsLink) {
  fs::create_directory(dir_ / "real");
  WriteFile(dir_ / "real/MSGCFG.DAT", Records(2));
  ASSERT_EQ(::chmod((dir_ / "real/MSGCFG.DAT").c_str(), 0600), 0);
  // The link's text is relative and counts from the link's own directory, so the replacement has
  // to resolve it from there.
  fs::create_symlink("real/MSGCFG.DAT", dir_ / "MSGCFG.DAT");
  {
    RecordFile file = RecordFile::CreateReplacement(Host(dir_ / "msgcfg.dat"), kSize);
    file.Append(Bytes(Record(0, 'b')));
    file.Commit();
  }
  // A rename onto the link's own name would have put a plain file in its place and left the real
  // one unchanged.
  EXPECT_TRUE(fs::is_symlink(dir_ / "MSGCFG.DAT"));
  EXPECT_EQ(fs::read_symlink(dir_ / "MSGCFG.DAT"), "real/MSGCFG.DAT");
  EXPECT_EQ(ReadFile(dir_ / "real/MSGCFG.DAT"), Record(0, 'b'));
  EXPECT_EQ(ModeOf(dir_ / "real/MSGCFG.DAT"), 0600u);
  // The temporary must be gone from the directory of the real file as well.
  EXPECT_EQ(Entries(dir_ / "real"), std::vector<std::string>{"MSGCFG.DAT"});
}

TEST_F(RecordReplacementTest, OwnerAndGroupKeptWherePermitted) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged process may give a file away";
  // Plain numbers do: chown does not need a user or group by that id to exist.
  ASSERT_EQ(::chown(file_.c_str(), 12345, 23456), 0);
  RecordFile file = RecordFile::CreateReplacement(Host(file_), kSize);
  // Committed with no records, so the target becomes an empty file that still has the old owner,
  // group and mode.
  file.Commit();
  struct stat info {};
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 12345u);
  EXPECT_EQ(info.st_gid, 23456u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(RecordReplacementTest, MissingDirectoryFails) {
  const std::string target = dir_ / "nodir/MSGCFG.DAT";
  int error = 0;
  EXPECT_FALSE(RecordFile::TryCreateReplacement(Host(target), kSize, error).has_value());
  EXPECT_EQ(error, kPathNotFound);
  try {
    RecordFile::CreateReplacement(Host(target), kSize);
    FAIL() << "no failure";
  } catch (const RunError& failure) {
    EXPECT_EQ(failure.code(), kPathNotFound);
    // The verb is "create" here, where a failed Open says "open".
    EXPECT_EQ(failure.location(), "create " + target);
  }
}

TEST_F(RecordReplacementTest, FaultOnCreateLeavesNothingBehind) {
  // With no filter the fault hits the first host call of the creation, and the listing below shows
  // the old entry alone.
  SetFaultPlan(Fault(1, EACCES));
  int error = 0;
  EXPECT_FALSE(RecordFile::TryCreateReplacement(Host(file_), kSize, error).has_value());
  EXPECT_EQ(error, kAccessDenied);
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"MSGHDR.BBS"});
}

}  // namespace
}  // namespace brdshufl::host
