// End-to-end tests of /V: each fault of a damaged installation found and named by file and
// record or line, with exit code 1; generated installations, before and after a /C, checking
// clean; and never a file changed, created or opened for writing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/area_config.h"
#include "core/system_config.h"
#include "menus/menu_record.h"
#include "msgbase/msg_header.h"
#include "msgbase/msg_index.h"
#include "support/area_order.h"
#include "support/driver_support.h"
#include "support/undo_state.h"

namespace brdshufl::e2e {
namespace {

namespace fs = std::filesystem;

// The last line of a run without findings. Tests compare it with the whole last line of the
// screen, so any word added there fails them.
constexpr const char* kClean = "No Problem Found, Nothing Has Been Changed";

// Everything below `root` a run could change: each entry's path, kind, mode, modification
// time and, for a file, its bytes.
using TreeState = std::map<std::string, std::tuple<bool, mode_t, int64_t, std::string>>;

// Walks the tree and records each entry under its path. Directories count too: creating a file in
// one and removing it again changes that directory's modification time, so a short-lived file is
// noticed even though no trace of it is left. The root itself isn't an entry of the map, since the
// iterator starts with what is in it.
TreeState StateOf(const std::string& root) {
  TreeState state;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // lstat describes a symbolic link itself and not its target, so a link put in the place of a
    // file shows up as a change of kind.
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    const bool file = S_ISREG(info.st_mode);
    // Seconds and nanoseconds are folded into one number, so that two writes within the same
    // second still differ. Entries that aren't regular files have an empty string for their bytes
    // and are compared by kind, mode and time alone.
    state[entry.path().string()] = {file, info.st_mode,
                                    info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
                                    file ? ReadFile(entry.path().string()) : std::string()};
  }
  return state;
}

// The kinds of operation a trace on standard error shows ("open", "read", ...).
std::set<std::string> TracedKinds(const std::string& err) {
  std::set<std::string> kinds;
  for (const std::string& line : Lines(err)) {
    // The prefix holds a ": " of its own, after "brdshufl", so the search starts behind it. In
    // "brdshufl: op 7: open /q/A" it finds the colon after the 7, and the kind is the word from
    // there to the next blank, "open". On a line shorter than the prefix, find simply returns npos
    // and the line is passed over.
    const size_t colon = line.find(": ", std::string_view("brdshufl: op ").size());
    if (!line.starts_with("brdshufl: op ") || colon == std::string::npos) continue;
    kinds.insert(line.substr(colon + 2, line.find(' ', colon + 2) - colon - 2));
  }
  return kinds;
}

// The entries that `before` and `after` do not hold alike.
std::vector<std::string> Changed(const TreeState& before, const TreeState& after) {
  // The first loop finds what was removed or altered, the second what was added. A path held by
  // both maps is looked at by the first loop alone, so no path is listed twice.
  std::vector<std::string> changed;
  for (const auto& [path, state] : before) {
    const auto now = after.find(path);
    if (now == after.end() || now->second != state) changed.push_back(path);
  }
  for (const auto& [path, state] : after) {
    if (before.count(path) == 0) changed.push_back(path);
  }
  return changed;
}

// Runs /V with the trace on, and checks that it changed nothing and did nothing that writes.
RunResult Verify(const SampleCase& inst) {
  // The snapshot has to be taken right before the run: the tests damage the installation on
  // purpose, and that damage must already be part of the state compared against.
  const TreeState before = StateOf(inst.root());
  RunResult run = inst.Run({"/V"}, {{"BRDSHUFL_TRACE", "1"}});
  EXPECT_EQ(Changed(before, StateOf(inst.root())), std::vector<std::string>{});
  // A list of what is allowed, not of what is forbidden: a kind of operation that is new to the
  // trace fails here until someone decides that it only reads.
  const std::set<std::string> reading = {"open", "read", "close", "probe", "search"};
  for (const std::string& kind : TracedKinds(run.err)) {
    EXPECT_TRUE(reading.count(kind) == 1) << "/V did \"" << kind << "\":\n" << run.err;
  }
  EXPECT_TRUE(IsPlainText(run.out));
  return run;
}

// Copies kSize bytes from offset index * kSize, with the index counted from 0. The file has to
// hold that record in full, as copy_n doesn't look at the length. Record can be any type with a
// kSize and a Bytes array.
template <typename Record>
Record ReadRecord(const std::string& path, size_t index) {
  const std::string bytes = ReadFile(path);
  Record record;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(index * Record::kSize), Record::kSize,
              record.Bytes.begin());
  return record;
}

// Reads the whole file, replaces one record in memory and writes everything back. An index at or
// past the end makes the file grow, with zero bytes in any gap; an index equal to the record count
// therefore appends, which the menu fault below relies on.
template <typename Record>
void WriteRecord(const std::string& path, size_t index, const Record& record) {
  std::string bytes = ReadFile(path);
  if (bytes.size() < (index + 1) * Record::kSize) bytes.resize((index + 1) * Record::kSize);
  std::copy(record.Bytes.begin(), record.Bytes.end(),
            bytes.begin() + static_cast<std::ptrdiff_t>(index * Record::kSize));
  WriteFile(path, bytes);
}

// The first record is kept in memory before its place is overwritten; the second is read from the
// file before the last write replaces it.
template <typename Record>
void SwapRecords(const std::string& path, size_t first, size_t second) {
  const Record record = ReadRecord<Record>(path, first);
  WriteRecord(path, first, ReadRecord<Record>(path, second));
  WriteRecord(path, second, record);
}

// The division rounds down, so a partial record at the end isn't counted.
template <typename Record>
size_t RecordCount(const std::string& path) {
  return ReadFile(path).size() / Record::kSize;
}

// A small generated installation, and what the faults below are made of.
class Sample {
 public:
  // Only a reference is kept, so the SampleCase must outlive this object. Each query reads the
  // files afresh and so sees damage that was done before it.
  explicit Sample(const SampleCase& inst) : inst_(inst) {}

  std::string Quick(std::string_view name) const { return inst_.quick() + "/" + std::string(name); }
  std::string Msg(std::string_view name) const { return Quick("MSG/" + std::string(name)); }
  // Boards are numbered from 1 and their records from 0: board 1 is record 0 of MSGCFG.DAT.
  bool InUse(int board) const {
    return !ReadRecord<AreaConfigRecord>(Quick("MSGCFG.DAT"), static_cast<size_t>(board - 1))
                .IsEmpty();
  }
  // Boards come in ascending order, so front() is the lowest one. The faults use this to know
  // which of two boards a finding names first.
  std::vector<int> Boards(bool in_use) const {
    std::vector<int> boards;
    for (int board = 1; board <= kBoardSlots; ++board) {
      if (InUse(board) == in_use) boards.push_back(board);
    }
    return boards;
  }
  // Needs at least one slot without an area, as front() of an empty list is undefined. The fixture
  // below asks for 14 areas, far fewer than there are slots.
  int EmptySlot() const { return Boards(false).front(); }
  MsgHeaderRecord Header(size_t i) const {
    return ReadRecord<MsgHeaderRecord>(Msg("MSGHDR.BBS"), i);
  }
  size_t Headers() const { return RecordCount<MsgHeaderRecord>(Msg("MSGHDR.BBS")); }
  // The first header that is deleted, or not.
  size_t FirstHeader(bool deleted) const {
    // The search ends only at a match, so the installation must hold a header of the wanted kind.
    // Headers are read from the file one by one, from index 0 up.
    for (size_t i = 0;; ++i) {
      if (Header(i).IsDeleted() == deleted) return i;
    }
  }
  std::string FirstMenu() const { return ListDir(inst_.quick() + "/MENUS").front(); }

 private:
  const SampleCase& inst_;
};

// Findings count records from 1 and the code here from 0: index 0 is "Record 1".
std::string Record1(size_t index) { return "Record " + std::to_string(index + 1); }

// One row of the table of faults. The label becomes part of the test's name, so it must be unique
// and made of letters, digits and underscores, as GoogleTest requires.
struct FaultCase {
  const char* label;
  // Damages the installation and returns the finding /V must show for it.
  std::function<std::string(Sample& sample)> damage;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.label; }

// A small generated installation for each test.
class VerifySample : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can use inst_ without
    // asking whether it holds a value.
    if (SampleToolPath().empty()) GTEST_SKIP() << "no sample tool";
    // The expected texts below depend on these numbers: 40 messages give "39 Records For The 40
    // Headers", and 3 users make a partial record in LASTREAD.BBS the fourth one. Change them
    // together.
    inst_.emplace(dir_, std::vector<std::string>{"--seed", "7", "--areas", "14", "--messages", "40",
                                                 "--users", "3", "--menus", "2"});
  }

  // Declared before inst_, so that the directory exists before the installation is built in it and
  // is destroyed after it.
  TempDir dir_;
  std::optional<SampleCase> inst_;
};

// VerifySample already derives from Test, so only the parameter interface is added here;
// TestWithParam would bring in a second Test base.
class VerifyFault : public VerifySample, public ::testing::WithParamInterface<FaultCase> {};

// Each fault, alone in an installation that otherwise checks clean, is the one problem found.
TEST_P(VerifyFault, NamesTheFileAndTheRecordAndExitsWithOne) {
  // Shows first that the installation is clean, so that whatever the second run finds comes from
  // the damage. ASSERT ends the test here, since the count expected below would mean nothing
  // otherwise.
  const RunResult clean = Verify(*inst_);
  ASSERT_EQ(clean.exit_code, 0) << clean.out;
  Sample sample(*inst_);
  const std::string finding = GetParam().damage(sample);

  const RunResult run = Verify(*inst_);

  EXPECT_EQ(run.exit_code, 1) << run.out;
  // Findings are indented by two blanks on the screen; the damage functions return them without
  // the indent.
  EXPECT_TRUE(ScreenHasLine(run.out, "  " + finding));
  // The count matters as much as the text: a fault that also upsets some other check would be
  // reported as two problems. That is why several of the faults below adjust more than one file.
  EXPECT_TRUE(ScreenHasLine(run.out, "1 Problem Found, Nothing Has Been Changed"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, VerifyFault,
    ::testing::Values(
        FaultCase{"IndexEntryWithTheWrongBoard",
                  [](Sample& s) {
                    const size_t i = s.FirstHeader(false);
                    MsgIndexRecord entry = ReadRecord<MsgIndexRecord>(s.Msg("MSGIDX.BBS"), i);
                    // Picks a board in use other than the right one; the comparison serves as the
                    // index, 0 or 1. With boards 3 and 8 in use, an entry of board 3 gives at(1),
                    // board 8, and an entry of board 8 gives at(0), board 3. At least two areas
                    // must be in use.
                    const int wrong = s.Boards(true).at(s.Boards(true).front() == entry.Board());
                    const int right = entry.Board();
                    entry.SetBoard(static_cast<uint8_t>(wrong));
                    WriteRecord(s.Msg("MSGIDX.BBS"), i, entry);
                    return "MSGIDX.BBS " + Record1(i) + ": Board " + std::to_string(wrong) +
                           ", But Its Header Says Board " + std::to_string(right);
                  }},
        FaultCase{"MissingIndexRecord",
                  [](Sample& s) {
                    const std::string path = s.Msg("MSGIDX.BBS");
                    const std::string index = ReadFile(path);
                    // Cuts exactly one whole record off the end, 40 down to 39, so that the
                    // finding is about the count and not about a partial record.
                    WriteFile(path, index.substr(0, index.size() - MsgIndexRecord::kSize));
                    return "MSGIDX.BBS: Holds 39 Records For The 40 Headers Of MSGHDR.BBS";
                  }},
        FaultCase{"WrongPerBoardCount",
                  [](Sample& s) {
                    const int board = s.Header(s.FirstHeader(false)).Board();
                    MsgInfoRecord summary = ReadRecord<MsgInfoRecord>(s.Msg("MSGINFO.BBS"), 0);
                    const int16_t count = summary.ActivePerBoard(board);
                    // One more than the headers bear out, on a board that holds at least one live
                    // message. The other boards' counts are untouched.
                    summary.SetActivePerBoard(board, static_cast<int16_t>(count + 1));
                    WriteRecord(s.Msg("MSGINFO.BBS"), 0, summary);
                    return "MSGINFO.BBS Board " + std::to_string(board) + ": Counts " +
                           std::to_string(count + 1) +
                           " Messages Not Deleted, But MSGHDR.BBS Holds " + std::to_string(count);
                  }},
        FaultCase{"DeletedHeaderIndexedByItsNumber",
                  [](Sample& s) {
                    const size_t i = s.FirstHeader(true);
                    MsgIndexRecord entry = ReadRecord<MsgIndexRecord>(s.Msg("MSGIDX.BBS"), i);
                    // A deleted header keeps its number, while its index entry is expected to hold
                    // -1. Copying the header's number into the entry makes the two look alike and
                    // yet breaks that rule.
                    entry.SetNumber(s.Header(i).Number());
                    WriteRecord(s.Msg("MSGIDX.BBS"), i, entry);
                    return "MSGIDX.BBS " + Record1(i) + ": Number " +
                           std::to_string(s.Header(i).Number()) +
                           ", But Its Header Is Deleted, Which Makes It -1";
                  }},
        FaultCase{"TwoLiveHeadersWithOneNumber",
                  [](Sample& s) {
                    const size_t first = s.FirstHeader(false);
                    size_t second = first + 1;
                    while (s.Header(second).IsDeleted()) ++second;
                    MsgHeaderRecord header = s.Header(second);
                    header.SetNumber(s.Header(first).Number());
                    WriteRecord(s.Msg("MSGHDR.BBS"), second, header);
                    // The index entry gets the new number too. Were it left alone, index and
                    // header would disagree, and that would be a second problem beside the
                    // duplicate.
                    MsgIndexRecord entry = ReadRecord<MsgIndexRecord>(s.Msg("MSGIDX.BBS"), second);
                    entry.SetNumber(header.Number());
                    WriteRecord(s.Msg("MSGIDX.BBS"), second, entry);
                    return "MSGHDR.BBS " + Record1(second) + ": Number " +
                           std::to_string(header.Number()) + " Is Also The Number Of " +
                           Record1(first) + ", And Neither Is Deleted";
                  }},
        // Two messages of one board swapped with their index records: every file agrees with
        // every other, yet a reader that walks the board by number loses one.
        FaultCase{"TwoHeadersOfABoardSwapped",
                  [](Sample& s) {
                    const size_t first = s.FirstHeader(false);
                    const MsgHeaderRecord earlier = s.Header(first);
                    size_t second = first + 1;
                    // Takes the next live header of the same board, so no other live message of
                    // that board lies between the two. The finding can then name both numbers:
                    // with 5 and 9 swapped, the later record holds 5 and follows 9.
                    while (s.Header(second).IsDeleted() ||
                           s.Header(second).Board() != earlier.Board()) {
                      ++second;
                    }
                    const MsgHeaderRecord later = s.Header(second);
                    // The three files run parallel, record by record, so all three are swapped.
                    // With one left out, the check would find a mismatch between files and not
                    // just the order.
                    SwapRecords<MsgHeaderRecord>(s.Msg("MSGHDR.BBS"), first, second);
                    SwapRecords<MsgIndexRecord>(s.Msg("MSGIDX.BBS"), first, second);
                    SwapRecords<MsgToIndexRecord>(s.Msg("MSGTOIDX.BBS"), first, second);
                    return "MSGHDR.BBS " + Record1(second) + ": Number " +
                           std::to_string(earlier.Number()) + " Follows Number " +
                           std::to_string(later.Number()) + " Of The Same Board";
                  }},
        // The message moved, its index entry and the counts with it, as another tool would.
        FaultCase{"MessageOnAnEmptySlot",
                  [](Sample& s) {
                    const size_t i = s.FirstHeader(false);
                    const int empty = s.EmptySlot();
                    MsgHeaderRecord header = s.Header(i);
                    MsgInfoRecord summary = ReadRecord<MsgInfoRecord>(s.Msg("MSGINFO.BBS"), 0);
                    // The old board's count goes down by one and the empty slot's becomes 1. This
                    // has to happen before SetBoard below, while the header still names its old
                    // board.
                    summary.SetActivePerBoard(
                        header.Board(),
                        static_cast<int16_t>(summary.ActivePerBoard(header.Board()) - 1));
                    summary.SetActivePerBoard(empty, 1);
                    WriteRecord(s.Msg("MSGINFO.BBS"), 0, summary);
                    header.SetBoard(static_cast<uint8_t>(empty));
                    WriteRecord(s.Msg("MSGHDR.BBS"), i, header);
                    MsgIndexRecord entry = ReadRecord<MsgIndexRecord>(s.Msg("MSGIDX.BBS"), i);
                    entry.SetBoard(static_cast<uint8_t>(empty));
                    WriteRecord(s.Msg("MSGIDX.BBS"), i, entry);
                    return "MSGHDR.BBS: 1 Message Not Deleted Is On Board " +
                           std::to_string(empty) + ", Which Holds No Area: " + Record1(i);
                  }},
        // The texts follow each other in header order: the last block is the last header's.
        FaultCase{"TextBlocksPastTheEndOfTheTexts",
                  [](Sample& s) {
                    const std::string path = s.Msg("MSGTXT.BBS");
                    const std::string texts = ReadFile(path);
                    // Removes one block, so only the last header's text reaches past the end. The
                    // finding names the new size: 50 blocks before make "Past The 49 Blocks".
                    WriteFile(path, texts.substr(0, texts.size() - kMsgTextBlockSize));
                    const size_t last = s.Headers() - 1;
                    const MsgHeaderRecord header = s.Header(last);
                    return "MSGHDR.BBS " + Record1(last) + ": Its Text Is " +
                           std::to_string(header.TextBlockCount()) + " Blocks From Block " +
                           std::to_string(header.FirstTextBlock()) + ", Past The " +
                           std::to_string(texts.size() / kMsgTextBlockSize - 1) +
                           " Blocks Of MSGTXT.BBS";
                  }},
        FaultCase{"AreasLineNamingAnEmptySlot",
                  [](Sample& s) {
                    const std::string path = s.Quick("AREAS.BBS");
                    const std::string text = ReadFile(path);
                    const size_t line =
                        static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
                    WriteFile(path, text + std::to_string(s.EmptySlot()) + " STALE.ECHO 1:2/3\r\n");
                    return "AREAS.BBS Line " + std::to_string(line) + ": Board " +
                           std::to_string(s.EmptySlot()) + " Holds No Area";
                  }},
        FaultCase{"MenuCommandNamingAnEmptySlot",
                  [](Sample& s) {
                    const std::string path = s.Quick("MENUS/" + s.FirstMenu());
                    // Taken before the write, the record count is also the index of the record to
                    // append.
                    const size_t index = RecordCount<MenuRecord>(path);
                    // Starts from a copy of the last record, so that the fields not set here hold
                    // values the check has already accepted. Only the type and the data differ,
                    // and the data starts with the number of the board.
                    MenuRecord record = ReadRecord<MenuRecord>(path, index - 1);
                    record.SetMenuType(23);
                    record.SetOptionalData(std::to_string(s.EmptySlot()) + " /T");
                    WriteRecord(path, index, record);
                    return s.FirstMenu() + " " + Record1(index) + ": Type 23 Names Board " +
                           std::to_string(s.EmptySlot()) +
                           ", Which Holds No Area: The Import Would Report It In BADMENU.TXT";
                  }},
        FaultCase{"ConfigBoardNamingAnEmptySlot",
                  [](Sample& s) {
                    SystemConfigRecord config =
                        ReadRecord<SystemConfigRecord>(s.Quick("QUICKCFG.DAT"), 0);
                    config.SetBoardRef16(static_cast<int16_t>(s.EmptySlot()));
                    WriteRecord(s.Quick("QUICKCFG.DAT"), 0, config);
                    return "QUICKCFG.DAT Netmail Board: Is Board " + std::to_string(s.EmptySlot()) +
                           ", Which Holds No Area";
                  }},
        FaultCase{"DuplicateAreaName",
                  [](Sample& s) {
                    // Boards are in ascending order, so used[0] is the lower one. The finding
                    // stands on the higher board, the second to bear the name, and refers back to
                    // the lower.
                    const std::vector<int> used = s.Boards(true);
                    const AreaConfigRecord first = ReadRecord<AreaConfigRecord>(
                        s.Quick("MSGCFG.DAT"), static_cast<size_t>(used[0] - 1));
                    AreaConfigRecord second = ReadRecord<AreaConfigRecord>(
                        s.Quick("MSGCFG.DAT"), static_cast<size_t>(used[1] - 1));
                    second.SetName(first.Name());
                    WriteRecord(s.Quick("MSGCFG.DAT"), static_cast<size_t>(used[1] - 1), second);
                    return "MSGCFG.DAT Board " + std::to_string(used[1]) + ": Its Name \"" +
                           first.Name() + "\" Is Also The Name Of Board " + std::to_string(used[0]);
                  }},
        FaultCase{"PartialLastReadRecord",
                  [](Sample& s) {
                    const std::string path = s.Msg("LASTREAD.BBS");
                    // Ten bytes after three whole records of 400: the fourth record exists but
                    // holds only 10 bytes.
                    WriteFile(path, ReadFile(path) + "0123456789");
                    return std::string(
                        "LASTREAD.BBS Record 4: Holds Only 10 Of Its 400 Bytes: "
                        "The File Ends In A Partial Record");
                  }},
        FaultCase{"NamesThatDifferOnlyInCase",
                  [](Sample& s) {
                    // Needs a file system that tells upper from lower case. Where it doesn't, both
                    // names are the same file and copy_file throws.
                    fs::copy_file(s.Quick("AREAS.BBS"), s.Quick("areas.bbs"));
                    // Quick("") ends in a slash, and parent_path() takes just that off, which
                    // gives the directory as the finding writes it.
                    return "AREAS.BBS: Entries AREAS.BBS And areas.bbs Of " +
                           fs::path(s.Quick("")).parent_path().string() +
                           " Match It Ignoring Letter Case: On DOS They Are One File, And A Run "
                           "Stops On Them";
                  }},
        FaultCase{"MessageBaseDirectoryThatCannotBeFound",
                  [](Sample& s) {
                    // A missing directory is to count as one problem. The files that can no longer
                    // be reached in it must not add findings of their own.
                    fs::rename(s.Quick("MSG"), s.Quick("MSG.OLD"));
                    return "QUICKCFG.DAT MsgBasePath: The Message Base Directory " +
                           s.Quick("MSG") +
                           " Cannot Be Found: It Is MsgBasePath Of QUICKCFG.DAT (" +
                           s.Quick("MSG/") + "): path not found";
                  }},
        FaultCase{"MenuDirectoryThatCannotBeEntered",
                  [](Sample& s) {
                    fs::rename(s.Quick("MENUS"), s.Quick("MENUS.OLD"));
                    return "QUICKCFG.DAT MenuPath: The Menu Directory " + s.Quick("MENUS") +
                           " Cannot Be Entered: It Is MenuPath Of QUICKCFG.DAT (" +
                           s.Quick("MENUS/") + "): path not found";
                  }}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The arguments go to the sample tool as they stand, in either of its forms: "--areas", "37" or
// "--areas=37".
struct SampleOptionsCase {
  const char* label;
  std::vector<std::string> args;
};

void PrintTo(const SampleOptionsCase& c, std::ostream* os) { *os << c.label; }

class VerifyClean : public ::testing::TestWithParam<SampleOptionsCase> {};

// What the generator writes is an installation as a BBS keeps it, and so is what a /C makes of
// it.
TEST_P(VerifyClean, GeneratedInstallationsAndTheirCompressionCheckClean) {
  if (SampleToolPath().empty()) GTEST_SKIP() << "no sample tool";
  TempDir dir;
  const SampleCase inst(dir, GetParam().args);
  const RunResult before = Verify(inst);
  EXPECT_EQ(before.exit_code, 0) << before.out;
  EXPECT_EQ(Lines(before.out).back(), kClean);

  // The compression has to succeed, or the second check would look at an installation that was
  // never compressed.
  const RunResult compress = inst.Run({"/C"});
  ASSERT_EQ(compress.exit_code, 0) << compress.out;
  const RunResult after = Verify(inst);
  EXPECT_EQ(after.exit_code, 0) << after.out;
  EXPECT_EQ(Lines(after.out).back(), kClean);
}

// The sizes run from an empty installation up to the limits: 200 areas fill every board slot, and
// 32767 is the largest value of int16_t, the type used for the counts per board in MSGINFO.BBS.
INSTANTIATE_TEST_SUITE_P(
    Options, VerifyClean,
    ::testing::Values(
        SampleOptionsCase{"Defaults", {}},
        SampleOptionsCase{
            "Chosen",
            {"--seed", "3", "--areas", "37", "--messages", "321", "--users", "7", "--menus", "12"}},
        SampleOptionsCase{"NoArea", {"--seed", "4", "--areas", "0", "--messages", "30"}},
        SampleOptionsCase{"Nothing",
                          {"--areas", "0", "--messages", "0", "--users", "0", "--menus", "0"}},
        SampleOptionsCase{"AllSlots",
                          {"--areas=200", "--messages=32767", "--users=1", "--menus=1"}},
        SampleOptionsCase{
            "Largest",
            {"--areas=150", "--areas-lines=400", "--links=30", "--messages=32767", "--users=20000",
             "--menus=100", "--menu-records=40", "--relative-paths"}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The leftovers of emptied areas are problems of each kind: messages not deleted on empty
// slots, lines of AREAS.BBS for them and for an area twice; a /C deletes the messages.
TEST(VerifyRun, StaleReferencesAreFound) {
  if (SampleToolPath().empty()) GTEST_SKIP() << "no sample tool";
  TempDir dir;
  const SampleCase inst(dir, {"--stale-references"});
  // Looks for a part of the text only, since the board and line numbers depend on what the tool
  // generated.
  const auto shows = [](const RunResult& run, const std::string& text) {
    return run.out.find(text) != std::string::npos;
  };
  const RunResult before = Verify(inst);
  EXPECT_EQ(before.exit_code, 1);
  EXPECT_TRUE(shows(before, "  MSGHDR.BBS: 1 Message Not Deleted Is On Board ")) << before.out;
  EXPECT_TRUE(shows(before, "  AREAS.BBS Line ")) << before.out;
  EXPECT_TRUE(shows(before, " Holds No Area: The Import Would Report It In BADMENU.TXT"));

  ASSERT_EQ(inst.Run({"/C"}).exit_code, 0);
  const RunResult after = Verify(inst);
  EXPECT_EQ(after.exit_code, 1);
  // The messages on empty slots are gone after the /C, but the lines of AREAS.BBS stay, so the
  // second check still exits with 1.
  EXPECT_FALSE(shows(after, "  MSGHDR.BBS")) << after.out;
  EXPECT_TRUE(shows(after, "  AREAS.BBS Line ")) << after.out;
}

// The whole screen of a check: a step line for each part, what was not checked and why, and
// the closing line.
TEST(VerifyRun, ShowsEachStepThenWhatItFound) {
  TempDir dir;
  Fixture fixture(dir);
  fixture.WriteBasic({"General", "", "Local"});
  for (const char* name : {"MSGIDX.BBS", "MSGTOIDX.BBS"}) WriteFile(fixture.QuickFile(name), "");
  MsgInfoRecord summary;
  summary.SetLowestNumber(32000);
  WriteFile(fixture.QuickFile("MSGINFO.BBS"), RecordBytes(summary));
  fixture.WriteAreasBbs("1 GENERAL\r\n2 GONE\r\n3 LOCAL\r\n");

  const RunResult run = RunPlain(fixture, {"/V"});

  EXPECT_EQ(run.exit_code, 1) << run.out;
  // The whole screen is compared, so a missing, extra or misplaced line fails. Three more indented
  // lines appear beside the finding, but they are notes and don't count: the total stays at 1
  // Problem.
  std::vector<std::string> screen = BannerLines();
  screen.insert(screen.end(),
                {"▬ Checking    : BRDSHUFL.UND And The Names Of The Files",
                 "▬ Checking    : MSGCFG.DAT", "▬ Checking    : QUICKCFG.DAT",
                 "▬ Checking    : AREAS.BBS", "  AREAS.BBS Line 2: Board 2 Holds No Area",
                 "▬ Checking    : MSGHDR.BBS, MSGIDX.BBS, MSGTOIDX.BBS, MSGINFO.BBS, MSGTXT.BBS",
                 "  MSGTXT.BBS Does Not Exist: The Texts Of The Messages Are Not Checked",
                 "▬ Checking    : The Menu Files", "  0 Menu Files Read",
                 "▬ Checking    : COMBINED.BBS, LASTREAD.BBS",
                 "  LASTREAD.BBS Is Not Checked: Extended LastRead Pointers Are Off In "
                 "QUICKCFG.DAT",
                 "", "1 Problem Found, Nothing Has Been Changed"});
  EXPECT_EQ(Lines(run.out), screen);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ListDir(fixture.work()), std::vector<std::string>{});
}

// The findings of a step stand together by file, whatever the order the check met them in.
TEST_F(VerifySample, GroupsTheFindingsOfAStepByFile) {
  Sample s(*inst_);
  const std::string index = s.Msg("MSGIDX.BBS");
  std::vector<std::string> lines;
  // Index records 1 and 3 are damaged here and header record 2 below. A check that goes record by
  // record meets index, header, index; the screen must still show both MSGIDX.BBS lines together,
  // then the one of MSGHDR.BBS.
  for (const size_t i : {size_t{0}, size_t{2}}) {
    MsgIndexRecord entry = ReadRecord<MsgIndexRecord>(index, i);
    const int right = entry.Board(), wrong = s.Boards(true).at(s.Boards(true).front() == right);
    entry.SetBoard(static_cast<uint8_t>(wrong));
    WriteRecord(index, i, entry);
    lines.push_back("  MSGIDX.BBS " + Record1(i) + ": Board " + std::to_string(wrong) +
                    ", But Its Header Says Board " + std::to_string(right));
  }
  MsgHeaderRecord header = s.Header(1);
  // One block starting at block 60000, far past the texts of 40 messages.
  header.SetTextBlocks(60000, 1);
  WriteRecord(s.Msg("MSGHDR.BBS"), 1, header);
  const size_t blocks = ReadFile(s.Msg("MSGTXT.BBS")).size() / kMsgTextBlockSize;
  lines.push_back("  MSGHDR.BBS Record 2: Its Text Is 1 Blocks From Block 60000, Past The " +
                  std::to_string(blocks) + " Blocks Of MSGTXT.BBS");

  const RunResult run = Verify(*inst_);

  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(ScreenHasLines(run.out, lines));
  EXPECT_EQ(Lines(run.out).back(), "3 Problems Found, Nothing Has Been Changed");
}

// An installation that no one may write, not even its owner, checks as any other: /V opens
// nothing for writing.
TEST_F(VerifySample, ChecksAReadOnlyInstallation) {
  BRDSHUFL_SKIP_FOR_WINDOWS("an unprivileged Linux user (setpriv)");
  // Permission bits don't hold root back, so as root the program has to run under another user
  // through setpriv, or the test would prove nothing.
  if (::geteuid() == 0 && !Exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv as root";
  // One byte too many gives the check something to find at the end of a file, which shows that it
  // really got through the read-only files.
  WriteFile(inst_->quick() + "/MSG/LASTREAD.BBS",
            ReadFile(inst_->quick() + "/MSG/LASTREAD.BBS") + "x");
  std::vector<std::string> dirs;
  // Mode 0555 keeps directories readable and searchable, so the walk can still enter those it has
  // just changed. Their paths are kept to give the modes back later.
  for (const auto& entry : fs::recursive_directory_iterator(inst_->root())) {
    if (entry.is_directory()) dirs.push_back(entry.path().string());
    ::chmod(entry.path().c_str(), entry.is_directory() ? 0555 : 0444);
  }
  // Taken after the chmod, because modes are part of the state compared.
  const TreeState before = StateOf(inst_->root());
  RunOptions options;
  options.cwd = inst_->work();
  options.env = {{"QUICK", inst_->quick()}};
  // setpriv takes its own options first and then the program with its arguments, so the options
  // are put in front: --reuid, --regid, --clear-groups, the binary, /V. Without root, this list
  // isn't used.
  std::vector<std::string> args = {BinaryPath(), "/V"};
  if (::geteuid() == 0)
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});

  const RunResult run = ::geteuid() == 0 ? RunProgram("/usr/bin/setpriv", args, options)
                                         : RunProgram(BinaryPath(), {"/V"}, options);

  EXPECT_EQ(Changed(before, StateOf(inst_->root())), std::vector<std::string>{});
  // Only after the comparison, as the new modes would count as changes. The directories are
  // enough: removing a file takes write permission on its directory, not on the file.
  for (const std::string& d : dirs) ::chmod(d.c_str(), 0755);
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_TRUE(ScreenHasLine(run.out,
                            "  LASTREAD.BBS Record 4: Holds Only 1 Of Its 400 Bytes: The "
                            "File Ends In A Partial Record"));
}

// An import killed part way leaves material that /V names; its other findings are what the
// import had done by then.
TEST_F(VerifySample, NamesAnInterruptedImport) {
  ASSERT_EQ(inst_->Run({"/O"}).exit_code, 0);
  // The import dies by signal 9, which shows as exit code 128 + 9 = 137. Checking that code makes
  // sure that the run was really cut short and didn't finish.
  const RunResult killed = inst_->Run({"/I"}, {{"BRDSHUFL_FAULT", "3:KILL:rename "}});
  ASSERT_EQ(killed.exit_code, 128 + 9) << killed.out;

  const RunResult run = Verify(*inst_);

  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_TRUE(ScreenHasLine(run.out,
                            "  BRDSHUFL.UND: An Import Was Interrupted, Some Files May Be "
                            "Renumbered And Others Not: Run BRDSHUFL /U To Put The Installation "
                            "Back As It Was"));
  // The /V in between must leave the undo material alone, or this /U could not put everything back
  // and the last check would not come out clean.
  ASSERT_EQ(inst_->Run({"/U"}).exit_code, 0);
  EXPECT_EQ(Verify(*inst_).exit_code, 0);
}

TEST_F(VerifySample, NamesADamagedUndoJournal) {
  ASSERT_EQ(inst_->Run({"/C"}).exit_code, 0);
  const std::string journal = inst_->quick() + "/BRDSHUFL.UND/JOURNAL";
  WriteFile(journal, "not a journal\n");

  const RunResult run = Verify(*inst_);

  EXPECT_EQ(run.exit_code, 1) << run.out;
  // The line break and indent in the text searched for make sure that the finding starts a line.
  // What follows the last colon is left open.
  EXPECT_NE(run.out.find("\n  BRDSHUFL.UND JOURNAL: Fails Its Own Check: "), std::string::npos)
      << run.out;
}

// A file that cannot be opened ends the run as for every other switch, after what was found
// until then.
TEST_F(VerifySample, AFileThatCannotBeOpenedIsARuntimeError) {
  const std::string config = inst_->quick() + "/QUICKCFG.DAT";
  SystemConfigRecord record = ReadRecord<SystemConfigRecord>(config, 0);
  // One past the last of the 200 boards. This finding comes from a step before the index is
  // opened, so it must still be on the screen when the run breaks off.
  record.SetBoardRef8(201);
  WriteRecord(config, 0, record);
  const std::string index = inst_->quick() + "/MSG/MSGIDX.BBS";

  const RunResult run = inst_->Run({"/V"}, {{"BRDSHUFL_FAULT", "1:EACCES:open " + index}});

  // Exit code 5, not 1: the run failed, and that outweighs the problem it had already found.
  EXPECT_EQ(run.exit_code, 5) << run.out;
  const std::vector<std::string> lines = Lines(run.out);
  EXPECT_EQ(lines.back(), RuntimeErrorText(5, "open " + index));
  EXPECT_TRUE(ScreenHasLine(run.out,
                            "  QUICKCFG.DAT Forgotten Password Board: Is Board 201, "
                            "Which Is None Of The 200 Boards"));
}

// Each file is opened once and read in windows of 64 KiB, never a record at a time.
TEST(VerifyRun, ReadsEachFileOnceInWholeWindows) {
  if (SampleToolPath().empty()) GTEST_SKIP() << "no sample tool";
  TempDir dir;
  const SampleCase inst(
      dir, {"--areas=150", "--messages=32767", "--users=20000", "--menus=3", "--menu-records=400"});
  const RunResult run = Verify(inst);
  ASSERT_EQ(run.exit_code, 0) << run.out;

  std::map<std::string, int> opens, reads;
  for (const std::string& line : Lines(run.err)) {
    // Takes lines apart as TracedKinds does, but keeps the path as well. Only the first blank
    // separates the two, so a path with blanks in it stays whole.
    const size_t colon = line.find(": ", std::string_view("brdshufl: op ").size());
    if (!line.starts_with("brdshufl: op ") || colon == std::string::npos) continue;
    const std::string operation = line.substr(colon + 2);
    const size_t blank = operation.find(' ');
    const std::string kind = operation.substr(0, blank), path = operation.substr(blank + 1);
    if (kind == "open") ++opens[path];
    if (kind == "read") ++reads[path];
  }
  // With no open in the trace, the loop below would have nothing to check and would pass.
  ASSERT_FALSE(opens.empty()) << run.err;
  constexpr uint64_t kWindow = 64 * 1024;
  for (const auto& [path, count] : opens) {
    EXPECT_EQ(count, 1) << path;
    const uint64_t size = fs::file_size(path);
    const auto read = reads.find(path);
    // The limit is the full windows plus two, room for a partial window and for a read that meets
    // the end of the file. A file of 100,000 bytes gives 100,000 / 65,536 = 1, so at most 3 reads.
    EXPECT_LE(read == reads.end() ? 0 : static_cast<uint64_t>(read->second), size / kWindow + 2)
        << path << ", " << size;
  }
  // The whole of it, in windows of at most 256 KiB.
  const std::string headers = inst.quick() + "/MSG/MSGHDR.BBS";
  // The lower limit: too few reads would mean that part of the headers was skipped or that the
  // windows were larger than allowed. A file of 1 MiB needs at least 4.
  EXPECT_GE(static_cast<uint64_t>(reads[headers]), fs::file_size(headers) / (256 * 1024));
  // At 400 bytes for each of 20,000 users this file is 8,000,000 bytes long. Its size alone shows
  // whether it ends in a partial record, so no read of it may appear.
  EXPECT_EQ(reads.count(inst.quick() + "/MSG/LASTREAD.BBS"), 0u) << "only measured";
}

}  // namespace
}  // namespace brdshufl::e2e
