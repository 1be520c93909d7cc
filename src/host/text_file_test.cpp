/*
 * Runs the text reader and writer on real files in a scratch directory, comparing what is read as
 * a list of lines and what is written as whole bytes. The cases cover line ends, Ctrl-Z, letter
 * case of names, appending, replacement with and without a commit, and failures. Planned host
 * faults are set just before the calls they concern, so the order of set-up, plan and call decides
 * which read or write fails.
 */
#include "host/text_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Sorted, since directory iteration has no fixed order and the tests compare the whole list.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ReadAll(TextReader& reader) {
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  return lines;
}

HostPath Host(const std::string& path) { return {path, 0}; }

class TextFileTest : public ::testing::Test {
 protected:
  // Clears the fault plan even when a test ends early, so that a planned failure cannot reach the
  // next test's files.
  void TearDown() override { SetFaultPlan({}); }

  TempDir dir_;
  // Built from `dir_`, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  const std::string file_ = dir_ / "AREAS.BBS";
};

TEST_F(TextFileTest, ReadsDosLinesUpToCtrlZ) {
  // The literal is split after \x1a because the first letters of "after" are hex digits and would
  // be taken into the escape. The lone carriage return in "thr\ree" ends no line and stays in the
  // text.
  WriteFile(file_,
            "one\r\ntwo\n\r\nthr\ree\r\nlast\x1a"
            "after\r\n");
  TextReader reader = TextReader::Open(Host(dir_ / "areas.bbs"));
  EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{"one", "two", "", "thr\ree", "last"}));
  std::string line = "kept";
  EXPECT_FALSE(reader.ReadLine(line));
  reader.Close();
}

TEST_F(TextFileTest, ReadsLastLineWithoutLineEndAndLongLines) {
  const std::string long_line(100000, 'x');
  WriteFile(file_, "\xE1\x16\r\n" + long_line + "\r\nend");
  TextReader reader = TextReader::Open(Host(file_));
  EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{"\xE1\x16", long_line, "end"}));
}

TEST_F(TextFileTest, EmptyFileHasNoLines) {
  WriteFile(file_, "");
  TextReader reader = TextReader::Open(Host(file_));
  EXPECT_TRUE(ReadAll(reader).empty());
}

TEST_F(TextFileTest, OpenFailures) {
  int error = 0;
  EXPECT_FALSE(TextReader::TryOpen(Host(dir_ / "missing.bbs"), error).has_value());
  EXPECT_EQ(error, kFileNotFound);
  EXPECT_FALSE(TextReader::TryOpen(Host(dir_ / "nodir/areas.bbs"), error).has_value());
  EXPECT_EQ(error, kPathNotFound);
  try {
    TextReader::Open(Host(dir_ / "missing.bbs"));
    FAIL() << "opened a missing file";
  } catch (const RunError& failure) {
    EXPECT_EQ(failure.code(), kFileNotFound);
    // `/` binds before `+`, so the path is joined first. The location shows the file name in
    // capitals although it was asked for in lower case.
    EXPECT_EQ(failure.location(), "open " + dir_ / "MISSING.BBS");
  }
}

TEST_F(TextFileTest, WritesLinesWithCrLf) {
  TextWriter writer = TextWriter::Create(Host(file_));
  // Pieces gather into one line until WriteLine ends it: "ab", "" and "c" give "abc" and a single
  // line end. The last Write gets none, and Close adds none.
  writer.Write("ab");
  writer.Write("");
  writer.WriteLine("c");
  writer.WriteLine();
  writer.WriteLine("\xE1\x10");
  writer.Write("no end");
  writer.Close();
  EXPECT_EQ(ReadFile(file_), "abc\r\n\r\n\xE1\x10\r\nno end");
}

TEST_F(TextFileTest, WritesMoreThanItBuffersInOrder) {
  std::string expected;
  {
    TextWriter writer = TextWriter::Create(Host(file_));
    for (int i = 0; i < 20000; ++i) {
      const std::string line = "line " + std::to_string(i);
      writer.WriteLine(line);
      expected += line + "\r\n";
    }
    writer.Close();
  }
  EXPECT_EQ(ReadFile(file_), expected);
}

TEST_F(TextFileTest, CreateEmptiesExistingFileKeepingItsName) {
  WriteFile(file_, "old line\r\nanother\r\n");
  // Asked for in another letter case, the existing file is found and emptied; a second entry
  // Areas.Bbs beside it would fail the check of the directory.
  TextWriter writer = TextWriter::Create(Host(dir_ / "Areas.Bbs"));
  writer.WriteLine("new");
  writer.Close();
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"AREAS.BBS"});
  EXPECT_EQ(ReadFile(file_), "new\r\n");
}

TEST_F(TextFileTest, DestructorWritesOutBufferedLines) {
  {
    // No Close here: leaving the block is what writes the line out.
    TextWriter writer = TextWriter::Create(Host(file_));
    writer.WriteLine("kept");
  }
  EXPECT_EQ(ReadFile(file_), "kept\r\n");
}

TEST_F(TextFileTest, OpenAppendAddsAtEnd) {
  WriteFile(file_, "first\r\n");
  {
    TextWriter writer = TextWriter::OpenAppend(Host(dir_ / "areas.bbs"));
    writer.WriteLine("second");
    writer.Close();
  }
  {
    TextWriter writer = TextWriter::OpenAppend(Host(file_));
    writer.WriteLine("third");
    writer.Close();
  }
  EXPECT_EQ(ReadFile(file_), "first\r\nsecond\r\nthird\r\n");
}

TEST_F(TextFileTest, OpenAppendOfMissingFileFails) {
  try {
    TextWriter::OpenAppend(Host(dir_ / "missing.txt"));
    FAIL() << "opened a missing file";
  } catch (const RunError& failure) {
    EXPECT_EQ(failure.code(), kFileNotFound);
    EXPECT_EQ(failure.location(), "open " + dir_ / "MISSING.TXT");
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing.txt"));
}

TEST_F(TextFileTest, ReplacementTakesEffectOnlyOnCommit) {
  WriteFile(file_, "old\r\n");
  // An unusual mode, which a newly made file would hardly get by default, shows that the
  // replacement takes over the mode of its target.
  ASSERT_EQ(::chmod(file_.c_str(), 0604), 0);
  {
    TextWriter writer = TextWriter::CreateReplacement(Host(file_));
    writer.WriteLine("new");
    // Read while the replacement is still open: the target keeps its old text until Commit.
    EXPECT_EQ(ReadFile(file_), "old\r\n");
    writer.Commit();
  }
  EXPECT_EQ(ReadFile(file_), "new\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"AREAS.BBS"});
}

TEST_F(TextFileTest, UncommittedReplacementLeavesOldFileAndNoTemporary) {
  WriteFile(file_, "old\r\n");
  {
    TextWriter writer = TextWriter::CreateReplacement(Host(file_));
    writer.WriteLine("new");
  }
  EXPECT_EQ(ReadFile(file_), "old\r\n");
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"AREAS.BBS"});
}

// The whole file is read when it is opened: a read failure is a run-time error then, also for
// TryOpen, which reports only a file that cannot be opened.
TEST_F(TextFileTest, FaultOnReadFailsTheOpen) {
  WriteFile(file_, "one\r\ntwo\r\n");
  // The first read fails with EIO, which must surface as a thrown hardware failure and not through
  // `error`.
  SetFaultPlan(Fault(1, EIO, "read"));
  int error = 0;
  try {
    TextReader::TryOpen(Host(file_), error);
    FAIL() << "no fault";
  } catch (const RunError& failure) {
    EXPECT_EQ(failure.code(), kHardwareFailure);
    EXPECT_EQ(failure.location(), "read " + file_);
  }
}

// Lines go to the host through a buffer: a failed write loses what the buffer held, and keeps
// what an earlier write wrote.
TEST_F(TextFileTest, FaultOnWriteKeepsWhatWasWrittenBefore) {
  TextWriter writer = TextWriter::Create(Host(file_));
  SetFaultPlan(Fault(2, ENOSPC, "write"));
  // This much text goes out as the first write; "two" waits in the buffer for Close, whose write
  // is the second and fails.
  const std::string first(64 * 1024, 'x');
  writer.Write(first);
  writer.WriteLine("two");
  try {
    writer.Close();
    FAIL() << "no fault";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), kDiskWriteError);
    EXPECT_EQ(error.location(), "write " + file_);
  }
  SetFaultPlan({});
  EXPECT_EQ(ReadFile(file_), first);
}

}  // namespace
}  // namespace brdshufl::host
