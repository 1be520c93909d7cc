// End-to-end tests of /L: MSGCFG.LST byte for byte, the screen, and what a failure leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "support/driver_support.h"
#include "support/e2e.h"

namespace brdshufl::e2e {
namespace {

// In MSGCFG.DAT slot n, counted from 1, starts at byte (n - 1) * kRecord: first the length byte of
// its name, then the name's characters. The tests below use this to patch single bytes and to cut
// the file at a chosen size.
constexpr size_t kRecord = AreaConfigRecord::kSize;

// 200 slots with names of every kind the listing must carry through: blanks inside and at the
// ends, code page 437 bytes, the longest name the program keeps and longer ones.
std::vector<std::string> MixedNames() {
  std::vector<std::string> names(kBoardSlots);
  for (size_t i = 0; i < names.size(); ++i) {
    // Indexes 1, 5, 9 and so on stay empty, so undefined slots are spread among named ones. Index
    // 1 keeps this state to the end, while 9 and 101 are given names below.
    if (i % 4 != 1) names[i] = "Echo Area " + std::to_string(i + 1);
  }
  names[0] = "General Chat";
  names[2] = " Leading And Trailing Blanks ";
  names[3] = "Caf\x82 Talk \xAE\x94\xAF \xB0\xDB\xFE\xFF";
  // Slots 9, 10, 99 and 100 lie where the slot number gains a digit, which is where the padding
  // before the name has to change.
  names[8] = "Nine";
  names[9] = "Ten";
  names[98] = "Ninety-Nine";
  names[99] = "";
  // One name of exactly 66 characters and one of 67: the first must be listed whole, the second
  // must lose its "z".
  names[100] = std::string(66, 'x');
  names[101] = std::string(66, 'y') + "z";
  names[199] = "Last Slot";
  return names;
}

// What the listing takes of a stored name: its first 66 characters.
std::vector<std::string> Listed(std::vector<std::string> names) {
  // A name shorter than the limit comes through unchanged, and so does an empty one, because
  // substr stops at the end of the string.
  for (auto& name : names) name = name.substr(0, kAreaNameCapacity);
  return names;
}

TEST(ListingRun, ListsEveryRecordByteForByte) {
  TempDir dir;
  Fixture fixture(dir);
  std::vector<std::string> names = MixedNames();
  // 120 characters fit in the record's name bytes but go past the 66 that are listed, so the cut
  // has to happen when the name is read for the listing.
  names[150] = std::string(120, 'L');
  fixture.WriteBasic(names);
  const auto quick_before = SnapshotTree(fixture.quick());

  const RunResult result = RunPlain(fixture, {"/L"});

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(Lines(result.out), ListingScreen());
  EXPECT_EQ(result.err, "");
  const std::string listing = ReadFile(fixture.WorkFile("MSGCFG.LST"));
  EXPECT_EQ(listing, ListingBytes(Listed(names)));
  EXPECT_EQ(SnapshotTree(fixture.quick()), quick_before);
  EXPECT_EQ(ListDir(fixture.work()), std::vector<std::string>{"MSGCFG.LST"});

  // The columns, spelled out at the boundaries of the number's width.
  const std::vector<std::string> lines = Lines(listing);
  // A fatal check, because the lines below index up to 199.
  ASSERT_EQ(lines.size(), 200u);
  // The name starts in column 13 whatever the width of the number: "1" is followed by five blanks,
  // "10" by four and "100" by three. The "\r" is still there because each line of the listing ends
  // in "\r\n" and only the "\n" is taken off.
  EXPECT_EQ(lines[0], "Area: 1     General Chat\r");
  EXPECT_EQ(lines[1], "Area: 2     Area Not Defined\r");
  EXPECT_EQ(lines[2], "Area: 3      Leading And Trailing Blanks \r");
  EXPECT_EQ(lines[3], "Area: 4     Caf\x82 Talk \xAE\x94\xAF \xB0\xDB\xFE\xFF\r");
  EXPECT_EQ(lines[8], "Area: 9     Nine\r");
  EXPECT_EQ(lines[9], "Area: 10    Ten\r");
  EXPECT_EQ(lines[98], "Area: 99    Ninety-Nine\r");
  EXPECT_EQ(lines[99], "Area: 100   Area Not Defined\r");
  EXPECT_EQ(lines[101], "Area: 102   " + std::string(66, 'y') + "\r");
  EXPECT_EQ(lines[150], "Area: 151   " + std::string(66, 'L') + "\r");
  EXPECT_EQ(lines[199], "Area: 200   Last Slot\r");
}

// A length byte beyond the record's 147 name bytes still gives the record's first 66 name
// bytes, and an empty name shows as undefined whatever the rest of the record holds.
TEST(ListingRun, TakesNamesFromTheRecordBytesOnly) {
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteConfig();
  std::string bytes = AreaFileBytes({"One", "", "Three"}, 3);
  // The third record now claims 255 characters, more than it has name bytes.
  bytes[2 * kRecord] = '\xFF';
  bytes[1 * kRecord + 1] = 'G';  // an empty slot with stale name characters
  WriteFile(fixture.QuickFile("MSGCFG.DAT"), bytes);

  const RunResult result = RunPlain(fixture, {"/L"});

  EXPECT_EQ(result.exit_code, 0);
  // The third name is expected as the 66 bytes after its length byte, taken from the patched data
  // itself: "Three" and then whatever the record holds behind it.
  EXPECT_EQ(ReadFile(fixture.WorkFile("MSGCFG.LST")),
            ListingLineBytes(1, "One") + ListingLineBytes(2, "") +
                ListingLineBytes(3, bytes.substr(2 * kRecord + 1, 66)));
}

struct RecordCountCase {
  const char* name;
  // The size MSGCFG.DAT is cut to.
  size_t bytes;
  // The lines expected: bytes / kRecord, rounded down.
  size_t lines;
};

void PrintTo(const RecordCountCase& c, std::ostream* os) { *os << c.name; }

class ListingRunRecordCount : public ::testing::TestWithParam<RecordCountCase> {};

// Only whole records are listed, however many the file holds: none, fewer than 200, more.
TEST_P(ListingRunRecordCount, ListsTheWholeRecords) {
  const RecordCountCase& c = GetParam();
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteConfig();
  // One name more than there are whole records, so that there is data for a part record. For 200 *
  // kRecord + 100 bytes this makes 201 records, which the cut below turns into 200 and the first
  // 100 bytes of the last.
  std::vector<std::string> names(c.bytes / kRecord + 1);
  for (size_t i = 0; i < names.size(); ++i)
    names[i] = i % 3 == 0 ? "" : "Area " + std::to_string(i);
  WriteFile(fixture.QuickFile("MSGCFG.DAT"), AreaFileBytes(names, names.size()).substr(0, c.bytes));

  const RunResult result = RunPlain(fixture, {"/L"});

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(Lines(result.out), ListingScreen());
  // Drops the names whose records were cut off or left incomplete, for example 201 names down to
  // 200.
  names.resize(c.lines);
  EXPECT_EQ(ReadFile(fixture.WorkFile("MSGCFG.LST")), ListingBytes(names));
}

// The last case goes past the 200 slots of the board: the size of the file sets the number of
// lines, not the slot count.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ListingRunRecordCount,
    ::testing::Values(RecordCountCase{"Empty", 0, 0}, RecordCountCase{"OnlyAPartRecord", 147, 0},
                      RecordCountCase{"OneRecord", kRecord, 1},
                      RecordCountCase{"SlotsAndAPart", 200 * kRecord + 100, 200},
                      RecordCountCase{"MoreThanTheSlots", 250 * kRecord, 250}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

class ListingRunExisting : public ::testing::TestWithParam<std::string> {};

// An earlier listing, longer than the new one, is replaced under the name it has on disk.
TEST_P(ListingRunExisting, ReplacesAnEarlierListing) {
  const std::string& existing = GetParam();
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteBasic({"Only Area"});
  // The new listing takes about 6,000 bytes (200 lines of at most 30), so if the old file were
  // overwritten without being cut short, its "Q"s would show up behind the last line.
  WriteFile(fixture.WorkFile(existing), std::string(100000, 'Q') + "\r\n");

  const RunResult result = RunPlain(fixture, {"/L"});

  EXPECT_EQ(result.exit_code, 0);
  // A second file under the program's own spelling would fail here.
  EXPECT_EQ(ListDir(fixture.work()), std::vector<std::string>{existing});
  std::vector<std::string> names(kBoardSlots);
  names[0] = "Only Area";
  EXPECT_EQ(ReadFile(fixture.WorkFile(existing)), ListingBytes(names));
}

INSTANTIATE_TEST_SUITE_P(Names, ListingRunExisting,
                         ::testing::Values("Msgcfg.lst", "MSGCFG.LST", "msgcfg.lst"));

TEST(ListingRun, TwoEarlierListingsDifferingInCaseStopTheRun) {
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteBasic({"Only Area"});
  WriteFile(fixture.WorkFile("MSGCFG.LST"), "upper\r\n");
  WriteFile(fixture.WorkFile("msgcfg.lst"), "lower\r\n");
  // The snapshot covers the work directory too, so the comparison at the end also proves that both
  // earlier listings keep their contents.
  const auto before = SnapshotTree(dir.path());

  const RunResult result = RunPlain(fixture, {"/L"});

  EXPECT_EQ(result.exit_code, 5);
  EXPECT_NE(result.out.find("MSGCFG.LST"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("msgcfg.lst"), std::string::npos) << result.out;
  EXPECT_EQ(Lines(result.out).back(), ClashErrorText("create " + fixture.work() + "/MSGCFG.LST"));
  EXPECT_EQ(SnapshotTree(dir.path()), before);
}

TEST(ListingRun, MissingConfigEndsWithFileNotFound) {
  TempDir dir;
  Fixture fixture(dir);
  // Only QUICKCFG.DAT is written. The run gets past the configuration and stops at the area file.
  fixture.WriteConfig();

  const RunResult result = RunPlain(fixture, {"/L"});

  EXPECT_EQ(result.exit_code, 2);
  std::vector<std::string> expected = ListingScreenStart();
  expected.push_back(kNothingChangedLine);
  expected.push_back(RuntimeErrorText(2, "open " + fixture.quick() + "/MSGCFG.DAT"));
  EXPECT_EQ(Lines(result.out), expected);
  // The area file is opened before the listing is created, so this failure leaves no empty
  // MSGCFG.LST behind.
  EXPECT_EQ(ListDir(fixture.work()), std::vector<std::string>{});
}

// MSGCFG.LST goes to the host through a buffer: a failed write leaves it without any line, and
// the run ends with the write's error.
TEST(ListingRun, FailedWriteEndsTheRun) {
  BRDSHUFL_SKIP_FOR_WINDOWS("an unprivileged Linux user (setpriv)");
  TempDir dir;
  Fixture fixture(dir);
  const std::vector<std::string> names = MixedNames();
  fixture.WriteBasic(names);
  const auto quick_before = SnapshotTree(fixture.quick());
  const std::string listing = fixture.WorkFile("MSGCFG.LST");

  RunOptions options;
  // The fields are a count, an error and the operation it applies to: the first write to the
  // listing fails with ENOSPC, while the opens and the create before it succeed.
  options.env = {{"BRDSHUFL_FAULT", "1:ENOSPC:write " + listing}};
  const RunResult result = RunPlain(fixture, {"/L"}, options);

  EXPECT_EQ(result.exit_code, 101);
  std::vector<std::string> expected = ListingScreenStart();
  // A failure during the write puts an empty line on the screen before the closing lines, which a
  // failed open or create does not.
  expected.push_back("");
  expected.push_back(kNothingChangedLine);
  expected.push_back(RuntimeErrorText(101, "write " + listing));
  EXPECT_EQ(Lines(result.out), expected);
  EXPECT_EQ(ReadFile(listing), "");
  EXPECT_EQ(SnapshotTree(fixture.quick()), quick_before);
}

struct AccessCase {
  const char* name;
  // The file made unreadable is MSGCFG.DAT. QUICKCFG.DAT stays readable in both cases, so the run
  // gets as far as the listing screen.
  bool unreadable_config;  // else the work directory takes no new file
};

void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

class ListingRunUnprivileged : public ::testing::TestWithParam<AccessCase> {};

// Each case takes away one permission. Mode 0222 on MSGCFG.DAT leaves no read bit, so opening it
// fails; mode 0555 on the work directory leaves no write bit, so the listing cannot be created.
// The run needs an unprivileged user because root is not held back by these modes.
TEST_P(ListingRunUnprivileged, AccessDeniedEndsWithCodeFive) {
  BRDSHUFL_SKIP_FOR_WINDOWS("an unprivileged Linux user (setpriv)");
  const AccessCase& c = GetParam();
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteBasic({"Only Area"});
  ::chmod(fixture.work().c_str(), c.unreadable_config ? 0777 : 0555);
  ::chmod(fixture.QuickFile("QUICKCFG.DAT").c_str(), 0666);
  ::chmod(fixture.QuickFile("MSGCFG.DAT").c_str(), c.unreadable_config ? 0222 : 0666);
  const auto quick_before = SnapshotTree(fixture.quick());

  const RunResult result = RunUnprivileged(fixture, {"/L"});

  EXPECT_EQ(result.exit_code, 5) << result.out << result.err;
  std::vector<std::string> expected = ListingScreenStart();
  expected.push_back(kNothingChangedLine);
  // The two cases stop at different steps, and the operation named in the error line tells them
  // apart.
  expected.push_back(c.unreadable_config
                         ? RuntimeErrorText(5, "open " + fixture.quick() + "/MSGCFG.DAT")
                         : RuntimeErrorText(5, "create " + fixture.work() + "/MSGCFG.LST"));
  EXPECT_EQ(Lines(result.out), expected);
  EXPECT_EQ(ListDir(fixture.work()), std::vector<std::string>{});
  EXPECT_EQ(SnapshotTree(fixture.quick()), quick_before);
  ::chmod(fixture.work().c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(Files, ListingRunUnprivileged,
                         ::testing::Values(AccessCase{"UnreadableConfig", true},
                                           AccessCase{"WorkDirectoryNotWritable", false}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// The operations of a /L run as the trace lists them: "kind path" for each.
std::vector<std::string> TracedOperations(const Fixture& fixture) {
  RunOptions options;
  options.env = {{"BRDSHUFL_TRACE", "1"}};
  const RunResult result = RunPlain(fixture, {"/L"}, options);
  // A non-fatal check, since the fatal ASSERT macros cannot be used in a function that returns a
  // value.
  EXPECT_EQ(result.exit_code, 0) << result.out;
  std::vector<std::string> operations;
  for (const std::string& line : Lines(result.err)) {
    // The prefix holds the number expected next: with two operations collected, only "brdshufl: op
    // 3: " matches. Other lines on stderr are passed over, and operation n always ends up at index
    // n - 1.
    const std::string prefix = "brdshufl: op " + std::to_string(operations.size() + 1) + ": ";
    if (line.starts_with(prefix)) operations.push_back(line.substr(prefix.size()));
  }
  return operations;
}

struct FaultCase {
  const char* error;
  // Both the exit code and the number in the "Runtime error" line.
  int code;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.error; }

class ListingRunFaultSweep : public ::testing::TestWithParam<FaultCase> {};

// Whichever operation of a /L run fails, the run ends with the error's number and its
// "Runtime error" line, the installation is untouched, and MSGCFG.LST, if it was created,
// holds whole lines of the listing and nothing else.
TEST_P(ListingRunFaultSweep, EveryOperationFailsCleanly) {
  const FaultCase& c = GetParam();
  TempDir dir;
  Fixture fixture(dir);
  std::vector<std::string> names = MixedNames();
  names.resize(24);
  fixture.WriteConfig();
  // The count keeps the file at 24 records, so the full listing has 24 lines instead of 200.
  fixture.WriteAreas(names, names.size());
  const auto quick_before = SnapshotTree(fixture.quick());
  const std::string listing_path = fixture.WorkFile("MSGCFG.LST");
  const std::string full_listing = ListingBytes(Listed(names));

  const std::vector<std::string> operations = TracedOperations(fixture);
  // With an empty or very short trace the loop below would prove next to nothing.
  ASSERT_GE(operations.size(), 5u);
  // The traced run succeeded and left a listing. It has to go, so that the first failing run
  // starts from the same empty work directory as the traced one.
  std::remove(listing_path.c_str());

  // The loop goes one past the traced operations. With 7 traced, run 8 has nothing left to fail
  // and must succeed; if it fails, the program did something the trace did not list.
  for (size_t n = 1; n <= operations.size() + 1; ++n) {
    SCOPED_TRACE("failing operation " + std::to_string(n));
    RunOptions options;
    options.env = {{"BRDSHUFL_FAULT", std::to_string(n) + ":" + c.error}};
    const RunResult result = RunPlain(fixture, {"/L"}, options);
    if (n > operations.size()) {
      EXPECT_EQ(result.exit_code, 0) << "the trace missed operations";
      EXPECT_EQ(ReadFile(listing_path), full_listing);
    } else {
      EXPECT_EQ(result.exit_code, c.code);
      ASSERT_FALSE(result.out.empty());
      // The traced text, "kind path", is also what the error line names, so this checks that the
      // intended operation failed and not just that some operation did.
      EXPECT_EQ(Lines(result.out).back(), RuntimeErrorText(c.code, operations[n - 1]));
      EXPECT_EQ(SnapshotTree(fixture.quick()), quick_before);
      const std::vector<std::string> left = ListDir(fixture.work());
      EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"MSGCFG.LST"})
          << ::testing::PrintToString(left);
      if (!left.empty()) {
        const std::string listing = ReadFile(listing_path);
        // Being a prefix of the full listing rules out foreign bytes, and ending in "\r\n" rules
        // out a line cut in the middle. An empty file meets both conditions.
        EXPECT_TRUE(full_listing.starts_with(listing)) << listing;
        EXPECT_TRUE(listing.empty() || listing.ends_with("\r\n")) << listing;
      }
    }
    // A listing left by this pass would otherwise be found after a later run that fails before
    // creating its own. When there is no file, the call fails and its result is ignored.
    std::remove(listing_path.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, ListingRunFaultSweep,
                         ::testing::Values(FaultCase{"EIO", 162}, FaultCase{"EACCES", 5}),
                         [](const auto& test_case) { return std::string(test_case.param.error); });

}  // namespace
}  // namespace brdshufl::e2e
