// The sample-installation generator: deterministic output, the files and record counts its
// options ask for, a message base whose indexes agree with its headers, an AREAS.BBS whose
// numbers all designate records, and an installation that brdshufl works on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/area_config.h"
#include "core/system_config.h"
#include "menus/menu_record.h"
#include "msgbase/msg_header.h"
#include "msgbase/msg_index.h"
#include "support/e2e.h"

namespace brdshufl::e2e {
namespace {

// Puts --dir and its value ahead of the caller's options, so a test names only what it varies. The
// arguments are taken by value, so the caller's vector stays as it was and can serve a second run.
// The exit code is returned unjudged: each caller checks it.
RunResult Generate(const std::string& root, std::vector<std::string> args) {
  args.insert(args.begin(), {"--dir", root});
  return RunProgram(SampleToolPath(), args, {});
}

// Record must offer kSize and a Bytes array of that length. A file that is not a whole number of
// records fails the test, but the whole records are still returned and the odd tail is dropped; an
// empty file gives an empty vector. The check is an EXPECT because a fatal assertion cannot be
// used in a function that returns a value.
template <typename Record>
std::vector<Record> ReadRecords(const std::string& path) {
  const std::string bytes = ReadFile(path);
  EXPECT_EQ(bytes.size() % Record::kSize, 0u) << path;
  std::vector<Record> records(bytes.size() / Record::kSize);
  for (size_t i = 0; i < records.size(); ++i) {
    for (size_t j = 0; j < Record::kSize; ++j) {
      records[i].Bytes[j] = static_cast<uint8_t>(bytes[i * Record::kSize + j]);
    }
  }
  return records;
}

// The names of the areas in use, by board (empty for an empty slot).
std::vector<std::string> BoardNames(const std::string& quick) {
  // Boards count from 1, so a placeholder takes index 0 and names[board] needs no adjustment. The
  // result therefore has one entry more than MSGCFG.DAT has records.
  std::vector<std::string> names{""};
  for (const auto& record : ReadRecords<AreaConfigRecord>(quick + "/MSGCFG.DAT")) {
    names.emplace_back(record.StoredName());
  }
  return names;
}

// The lines of a DOS text file; every line must end with CR LF.
std::vector<std::string> DosLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    // Only the pair CR LF ends a line; a lone CR or LF stays part of its text. "a\r\n\r\nb" gives
    // "a" and "", then a failure for "b", which is not returned.
    const size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << "text after the last CR LF: " << text.substr(pos, 40);
      // Going on with end at npos would make pos wrap round to 1 and read the text again.
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// The paths are built from one another, and members are initialised in the order they are
// declared, so that order must stay. Nothing is generated here: root_ does not exist until a test
// creates it, which the tests of refused command lines depend on.
class SampleToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test has to check for the tool
    // itself.
    if (SampleToolPath().empty()) GTEST_SKIP() << "brdshufl-sample is not built";
  }
  TempDir dir_;
  const std::string root_ = dir_ / "sample";
  const std::string quick_ = root_ + "/QBBS";
  const std::string msg_ = quick_ + "/MSG";
};

// Both runs write to the same path, because the configuration can hold the installation's
// directory and another path could then change the bytes. The tree is removed in between since the
// generator refuses a directory that is not empty.
TEST_F(SampleToolTest, SameOptionsGiveTheSameBytesAndAnotherSeedOtherBytes) {
  const std::vector<std::string> options = {"--seed",  "7",  "--messages",     "300",
                                            "--menus", "4",  "--areas-lines",  "250",
                                            "--links", "12", "--menu-records", "30"};
  ASSERT_EQ(Generate(root_, options).exit_code, 0);
  const auto first = SnapshotTree(root_);
  std::filesystem::remove_all(root_);
  ASSERT_EQ(Generate(root_, options).exit_code, 0);
  // Comparing inside EXPECT_TRUE keeps a failure from printing the contents of both trees.
  EXPECT_TRUE(SnapshotTree(root_) == first);

  std::filesystem::remove_all(root_);
  std::vector<std::string> other_seed = options;
  // Index 1 is the value that follows "--seed", so the seed has to stay the first option of the
  // list.
  other_seed[1] = "8";
  ASSERT_EQ(Generate(root_, other_seed).exit_code, 0);
  const auto other = SnapshotTree(root_);
  // The loop indexes both snapshots with one counter, so equal sizes must be certain first. Going
  // entry by entry catches a single file that ignores the seed, which a comparison of whole trees
  // would miss.
  ASSERT_EQ(other.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(other[i].first, first[i].first);
    EXPECT_NE(other[i].second, first[i].second) << first[i].first << " ignores the seed";
  }
}

// How many headers of each kind the message base holds.
struct HeaderMix {
  // The kinds overlap: a deleted header in an empty slot counts under both.
  int deleted = 0, received = 0, overlong = 0, in_empty_slot = 0;
};

// Checks MSGIDX.BBS, MSGTOIDX.BBS and MSGINFO.BBS against MSGHDR.BBS, as QuickBBS keeps them.
HeaderMix ExpectIndexesAgree(const std::string& msg, const std::vector<std::string>& names) {
  const auto headers = ReadRecords<MsgHeaderRecord>(msg + "/MSGHDR.BBS");
  const auto index = ReadRecords<MsgIndexRecord>(msg + "/MSGIDX.BBS");
  const auto to_index = ReadRecords<MsgToIndexRecord>(msg + "/MSGTOIDX.BBS");
  HeaderMix mix;
  // The three files run in parallel, record i of each index describing header i, so the sizes must
  // agree before one counter reads them all. On failure the counts go back as far as they got,
  // here all zero.
  if (index.size() != headers.size() || to_index.size() != headers.size()) {
    ADD_FAILURE() << "index files of " << index.size() << " and " << to_index.size()
                  << " records for " << headers.size() << " headers";
    return mix;
  }
  // These starting values are also what MSGINFO.BBS must hold for a base without messages: the
  // loop does not run, and a lowest number of 32000 and a highest of 0 are expected.
  int lowest = 32000, highest = 0, active = 0;
  std::array<int, kBoardSlots + 1> per_board{};
  for (size_t i = 0; i < headers.size(); ++i) {
    const MsgHeaderRecord& header = headers[i];
    // Received is tested before deleted, so a header that is both must show "* Received *" in
    // MSGTOIDX.BBS while its number in MSGIDX.BBS is still -1.
    const std::string expected_to = header.IsReceived()  ? "* Received *"
                                    : header.IsDeleted() ? "* Deleted *"
                                                         : header.Recipient();
    const int16_t expected_number = header.IsDeleted() ? int16_t{-1} : header.Number();
    // The first disagreement only: a base of 32767 headers would otherwise flood the log.
    if (header.Board() < 1 || header.Board() > kBoardSlots ||
        (i > 0 && header.Number() <= headers[i - 1].Number()) ||
        index[i].Number() != expected_number || index[i].Board() != header.Board() ||
        to_index[i].Text() != expected_to) {
      ADD_FAILURE() << "header " << i << ": number " << header.Number() << ", board "
                    << int{header.Board()} << ", to \"" << expected_to << "\"; MSGIDX.BBS "
                    << index[i].Number() << ", " << int{index[i].Board()} << "; MSGTOIDX.BBS \""
                    << to_index[i].Text() << "\"";
      return mix;
    }
    if (!header.IsDeleted()) {
      ++active;
      ++per_board[header.Board()];
    }
    // Deleted headers still count towards the range of numbers, though not towards the active
    // totals: headers 5 (deleted), 6 and 9 give lowest 5, highest 9 and 2 active.
    lowest = std::min<int>(lowest, header.Number());
    highest = std::max<int>(highest, header.Number());
    mix.deleted += header.IsDeleted();
    mix.received += header.IsReceived();
    // The byte at kRecipientOffset is the length the string claims, read raw here: 35 is not
    // overlong, 36 is.
    mix.overlong += header.Bytes[MsgHeaderRecord::kRecipientOffset] > 35;
    mix.in_empty_slot += names[header.Board()].empty();
  }
  // The expected record is built from the headers alone and compared with the whole file, so
  // MSGINFO.BBS must be exactly one record, and whatever these setters leave untouched must match
  // a fresh MsgInfoRecord.
  MsgInfoRecord info;
  info.SetLowestNumber(static_cast<int16_t>(lowest));
  info.SetHighestNumber(static_cast<int16_t>(highest));
  info.SetActiveTotal(static_cast<int16_t>(active));
  for (int board = 1; board <= kBoardSlots; ++board) {
    info.SetActivePerBoard(board, static_cast<int16_t>(per_board[static_cast<size_t>(board)]));
  }
  EXPECT_EQ(ReadFile(msg + "/MSGINFO.BBS"), RecordBytes(info));
  return mix;
}

// The expected figures are written out beside the arguments, not parsed from them, so a change to
// one needs the same change to the other. The name becomes part of the test's name and must keep
// to letters, digits and underscores.
struct SizeCase {
  const char* name;
  std::vector<std::string> args;
  int areas, messages, users, menus;
  int areas_lines = 0, links = 0, menu_records = 0;  // 0: left to the generator
  bool relative_paths = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SizeCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class SampleSizeTest : public SampleToolTest, public ::testing::WithParamInterface<SizeCase> {};

// The checks go from the outside in: the printed instructions, the directory lists, the file
// lengths, and only then the contents of menus, AREAS.BBS, area names, indexes and configuration.
TEST_P(SampleSizeTest, WritesConsistentFilesOfTheSizesAsked) {
  const SizeCase& c = GetParam();
  const RunResult result = Generate(root_, c.args);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("cd " + root_ + "/WORK"), std::string::npos) << result.out;
  // The blank after the path makes sure that the printed value ends there and is not the start of
  // a longer path.
  EXPECT_NE(result.out.find("QUICK=" + quick_ + " "), std::string::npos) << result.out;

  using Names = std::vector<std::string>;
  // The lists are compared whole, so a file too many fails just as a missing one does.
  EXPECT_EQ(ListDir(root_), (Names{"QBBS", "WORK"}));
  EXPECT_EQ(ListDir(root_ + "/WORK"), Names{});
  EXPECT_EQ(ListDir(quick_),
            (Names{"AREAS.BBS", "COMBINED.BBS", "MENUS", "MSG", "MSGCFG.DAT", "QUICKCFG.DAT"}));
  EXPECT_EQ(ListDir(msg_), (Names{"LASTREAD.BBS", "MSGHDR.BBS", "MSGIDX.BBS", "MSGINFO.BBS",
                                  "MSGTOIDX.BBS", "MSGTXT.BBS"}));

  const auto size = [](const std::string& path) { return std::filesystem::file_size(path); };
  // Multiplies as size_t, the type the file sizes are compared in: 20000 users make a LASTREAD.BBS
  // of 20000 * 400 = 8000000 bytes.
  const auto count = [](int n, size_t record_size) { return static_cast<size_t>(n) * record_size; };
  EXPECT_EQ(size(quick_ + "/QUICKCFG.DAT"), SystemConfigRecord::kSize);
  EXPECT_EQ(size(quick_ + "/MSGCFG.DAT"), count(kBoardSlots, AreaConfigRecord::kSize));
  EXPECT_EQ(size(quick_ + "/COMBINED.BBS"), count(c.users, 200));
  EXPECT_EQ(size(msg_ + "/LASTREAD.BBS"), count(c.users, 400));
  EXPECT_EQ(size(msg_ + "/MSGHDR.BBS"), count(c.messages, MsgHeaderRecord::kSize));
  EXPECT_EQ(size(msg_ + "/MSGIDX.BBS"), count(c.messages, MsgIndexRecord::kSize));
  EXPECT_EQ(size(msg_ + "/MSGTOIDX.BBS"), count(c.messages, MsgToIndexRecord::kSize));
  EXPECT_EQ(size(msg_ + "/MSGINFO.BBS"), MsgInfoRecord::kSize);

  const Names menus = ListDir(quick_ + "/MENUS");
  EXPECT_EQ(menus.size(), static_cast<size_t>(c.menus));
  std::set<std::string> lower_names;
  for (const std::string& menu : menus) {
    std::string lower = menu;
    // std::tolower is undefined for a negative value other than EOF, so each character goes
    // through unsigned char first. Names that become equal here would be one and the same file
    // under DOS.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(lower.ends_with(".mnu")) << menu;
    EXPECT_TRUE(lower_names.insert(lower).second) << menu << ": two names differ only in case";
    const auto bytes = size(quick_ + "/MENUS/" + menu);
    // A menu has at least one record of 167 bytes; one of 40 records takes 6680.
    EXPECT_TRUE(bytes > 0 && bytes % 167 == 0) << menu << ": " << bytes << " bytes";
    if (c.menu_records > 0) {
      EXPECT_EQ(bytes, count(c.menu_records, 167)) << menu;
    }
  }

  const std::vector<std::string> areas_lines = DosLines(ReadFile(quick_ + "/AREAS.BBS"));
  if (c.areas_lines > 0) {
    EXPECT_EQ(areas_lines.size(), static_cast<size_t>(c.areas_lines));
  }
  for (size_t i = 1; c.links > 0 && i < areas_lines.size(); ++i) {
    const std::string& line = areas_lines[i];
    if (line.empty() || line[0] == ' ' || line[0] == ';') continue;
    EXPECT_GE(std::count(line.begin(), line.end(), ':'), c.links) << line;
  }

  const Names names = BoardNames(quick_);
  std::set<std::string> distinct;
  int in_use = 0;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    ++in_use;
    EXPECT_LE(name.size(), kAreaNameCapacity) << name;
    // CR, LF or 0x1A, the DOS end-of-file mark, inside a name would split or cut short a text file
    // that lists the areas line by line.
    EXPECT_EQ(name.find_first_of("\r\n\x1A"), std::string::npos) << name;
    EXPECT_TRUE(distinct.insert(name).second) << name << " is the name of two areas";
  }
  EXPECT_EQ(in_use, c.areas);
  EXPECT_EQ(ExpectIndexesAgree(msg_, names).in_empty_slot, 0) << "a stale reference not asked for";

  SystemConfigRecord config = ReadRecords<SystemConfigRecord>(quick_ + "/QUICKCFG.DAT").at(0);
  // The MENUS path is the longer of the two, so if it fits the field, the MSG path does as well.
  // Otherwise both are expected relative to WORK. The outcome thus depends on the length of the
  // temporary directory as well as on the option.
  const bool fits =
      !c.relative_paths && (quick_ + "/MENUS/").size() <= SystemConfigRecord::kPathCapacity;
  EXPECT_EQ(config.MsgBasePath(), fits ? quick_ + "/MSG/" : "../QBBS/MSG/");
  EXPECT_EQ(config.MenuPath(), fits ? quick_ + "/MENUS/" : "../QBBS/MENUS/");
  EXPECT_EQ(config.ExtendedLastRead(), 1);
  // Without areas there is no slot in use that the configuration could refer to.
  if (c.areas > 0) {
    EXPECT_FALSE(names.at(static_cast<size_t>(config.BoardRef16())).empty());
    EXPECT_FALSE(names.at(config.BoardRef8()).empty());
  }
}

// The cases use both spellings, "--areas 37" and "--areas=200". 32767 messages is the most a
// signed 16-bit message number can count, and the generator refuses one more.
INSTANTIATE_TEST_SUITE_P(
    Options, SampleSizeTest,
    ::testing::Values(SizeCase{"Defaults", {}, 120, 2000, 50, 3},
                      SizeCase{"Chosen",
                               {"--seed", "3", "--areas", "37", "--messages", "321", "--users", "7",
                                "--menus", "12"},
                               37,
                               321,
                               7,
                               12},
                      SizeCase{"Nothing",
                               {"--areas", "0", "--messages", "0", "--users", "0", "--menus", "0"},
                               0,
                               0,
                               0,
                               0},
                      SizeCase{"AllSlots",
                               {"--areas=200", "--messages=32767", "--users=1", "--menus=1"},
                               200,
                               32767,
                               1,
                               1},
                      SizeCase{
                          "Largest",
                          {"--areas=150", "--areas-lines=400", "--links=30", "--messages=32767",
                           "--users=20000", "--menus=100", "--menu-records=40", "--relative-paths"},
                          150,
                          32767,
                          20000,
                          100,
                          400,
                          30,
                          40,
                          true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Headers in empty slots appear here because --stale-references asks for them; the size cases,
// which do not pass it, require that there are none.
TEST_F(SampleToolTest, MessageBaseMixesTheKindsOfHeader) {
  ASSERT_EQ(Generate(root_, {"--seed", "5", "--stale-references"}).exit_code, 0);
  const HeaderMix mix = ExpectIndexesAgree(msg_, BoardNames(quick_));
  EXPECT_GT(mix.deleted, 0);
  EXPECT_GT(mix.received, 0);
  EXPECT_GT(mix.overlong, 0);
  EXPECT_GT(mix.in_empty_slot, 0);
}

// A menu file as a menu editor writes it: the menu's header record (a highlight colour 0 to 15
// where a command has its type, a prompt within its 75 characters, no data), then commands of
// types below 75 whose text (75) and data (80) keep within their fields.
TEST_F(SampleToolTest, MenuFilesStartWithTheirHeaderAndKeepStringsInTheirFields) {
  ASSERT_EQ(Generate(root_, {"--seed", "4", "--menus", "12"}).exit_code, 0);
  // Each offset is that of a length byte, with the characters right behind it: the text fills
  // bytes 8 to 82 and the data bytes 85 to 164 of a record.
  constexpr size_t kTextOffset = 7, kTextCapacity = 75;
  constexpr size_t kDataOffset = 84, kDataCapacity = 80;
  size_t commands = 0;
  for (const std::string& menu : ListDir(quick_ + "/MENUS")) {
    SCOPED_TRACE(menu);
    const auto records = ReadRecords<MenuRecord>(quick_ + "/MENUS/" + menu);
    ASSERT_FALSE(records.empty());
    const MenuRecord& header = records.front();
    EXPECT_LE(header.Bytes[0], 15) << "highlight colour";
    EXPECT_GT(header.Bytes[kTextOffset], 0) << "no prompt";
    EXPECT_LE(header.Bytes[kTextOffset], kTextCapacity);
    EXPECT_EQ(header.Bytes[kDataOffset], 0) << "the header has no data";
    for (size_t i = 1; i < records.size(); ++i, ++commands) {
      const MenuRecord& command = records[i];
      EXPECT_LT(command.MenuType(), 75) << "record " << i;
      EXPECT_LE(command.Bytes[kTextOffset], kTextCapacity) << "record " << i;
      EXPECT_LE(command.Bytes[kDataOffset], kDataCapacity) << "record " << i;
    }
  }
  // The count runs over all twelve menus, so this shows that the checks on commands really ran and
  // that the files hold more than their headers.
  EXPECT_GT(commands, 12u);
}

// MSGTXT.BBS is made of 256-byte blocks, a length byte and 255 text bytes; each header names its
// text by its first block (offset 8) and the count of its blocks (offset 10), 16-bit words, and
// the texts follow each other in header order, a block full but in the last of each.
TEST_F(SampleToolTest, MessageTextsAreTheBlocksTheirHeadersPointAt) {
  ASSERT_EQ(Generate(root_, {"--seed", "6", "--messages", "700"}).exit_code, 0);
  const std::string texts = ReadFile(msg_ + "/MSGTXT.BBS");
  ASSERT_EQ(texts.size() % 256, 0u);
  const auto headers = ReadRecords<MsgHeaderRecord>(msg_ + "/MSGHDR.BBS");
  ASSERT_EQ(headers.size(), 700u);
  // The low byte comes first: 0x2C followed by 0x01 is 0x012C, or 300.
  const auto word = [](const MsgHeaderRecord& header, size_t offset) {
    return static_cast<size_t>(header.Bytes[offset] | (header.Bytes[offset + 1] << 8));
  };
  // next_block is where the coming header's text must start. If a text starts at block 0 and takes
  // 3 blocks, the next header must name block 3; a gap or an overlap fails at once.
  size_t next_block = 0, longest = 0;
  for (size_t i = 0; i < headers.size(); ++i) {
    const size_t first = word(headers[i], 8), count = word(headers[i], 10);
    ASSERT_EQ(first, next_block) << "header " << i;
    ASSERT_GT(count, 0u) << "header " << i;
    for (size_t block = first; block < first + count; ++block) {
      // Without the cast a length of 255 would read as -1 where char is signed.
      const auto length = static_cast<uint8_t>(texts.at(block * 256));
      // A text of 600 bytes is blocks of 255, 255 and 90. The last block may be full but not
      // empty.
      ASSERT_TRUE(block + 1 == first + count ? length > 0 : length == 255)
          << "header " << i << ", block " << block << ": length " << int{length};
    }
    next_block = first + count;
    longest = std::max(longest, count);
  }
  // The last text must end where the file does, so no block is left that no header names.
  EXPECT_EQ(next_block * 256, texts.size());
  EXPECT_GT(longest, 1u) << "no text takes more than one block";
}

// What AREAS.BBS holds, classified by the first character of each line.
struct AreasListShape {
  std::vector<int> numbers;  // of the numbered lines
  bool leading_zero = false, comment = false, blank_led = false, pass_through = false;
  size_t longest = 0;
};

// The first line is the origin line and is not classified: its system name may begin with P and
// would pass for a pass-through line.
AreasListShape ReadAreasList(const std::vector<std::string>& lines) {
  AreasListShape shape;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    shape.longest = std::max(shape.longest, line.size());
    if (line.empty() || line[0] == ' ') {
      shape.blank_led = true;
    } else if (line[0] == ';') {
      shape.comment = true;
    } else if (line[0] == 'P' || line[0] == 'p') {
      shape.pass_through = true;
    } else {
      // A number has one to three digits and a blank behind it; a line without a blank gives npos
      // and fails the upper limit. "007 " is recorded as 7 and sets leading_zero, whereas a single
      // "0" does not.
      const size_t blank = line.find(' ');
      const std::string number = line.substr(0, blank);
      EXPECT_TRUE(blank >= 1 && blank <= 3 &&
                  number.find_first_not_of("0123456789") == std::string::npos)
          << "line " << i + 1 << ": " << line;
      shape.numbers.push_back(std::stoi(number));
      shape.leading_zero |= number.size() > 1 && number[0] == '0';
    }
  }
  return shape;
}

// Each seed must give every variation by itself, except the origin line led by P, for which one of
// the six seeds is enough.
TEST_F(SampleToolTest, AreasListNumbersDesignateRecordsAndItsLinesVary) {
  bool p_led_origin = false;
  for (const char* seed : {"1", "2", "3", "4", "5", "6"}) {
    SCOPED_TRACE(std::string("seed ") + seed);
    std::filesystem::remove_all(root_);
    ASSERT_EQ(Generate(root_, {"--seed", seed, "--stale-references"}).exit_code, 0);
    const std::vector<std::string> names = BoardNames(quick_);
    const std::vector<std::string> lines = DosLines(ReadFile(quick_ + "/AREAS.BBS"));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(" ! "), std::string::npos) << lines[0];
    p_led_origin |= lines[0][0] == 'P';

    const AreasListShape shape = ReadAreasList(lines);
    // A multiset keeps repeated numbers, so count() tells how many lines name a board: "5" and
    // "005" make two for board 5.
    std::multiset<int> numbered(shape.numbers.begin(), shape.numbers.end());
    for (const int number : numbered) {
      ASSERT_TRUE(number >= 1 && number <= kBoardSlots) << number;
    }
    bool twice = false, empty_slot = false;
    for (int board = 1; board <= kBoardSlots; ++board) {
      const size_t lines_for_board = numbered.count(board);
      const bool in_use = !names[static_cast<size_t>(board)].empty();
      if (in_use) {
        EXPECT_GE(lines_for_board, 1u) << "no line for area " << board;
      }
      twice |= in_use && lines_for_board > 1;
      empty_slot |= !in_use && lines_for_board > 0;
    }
    EXPECT_TRUE(twice && empty_slot);
    EXPECT_TRUE(shape.leading_zero && shape.comment && shape.blank_led && shape.pass_through);
    // Such a line is longer than the 255 characters that a string with a one-byte length can hold.
    EXPECT_GT(shape.longest, 300u);
  }
  EXPECT_TRUE(p_led_origin) << "no seed gave an origin line with a system name led by P";
}

// The working directory and QUICK are set to the two places the generator prints for its user. The
// names are read before /C, since it rewrites MSGCFG.DAT.
TEST_F(SampleToolTest, BrdshuflListsAndCompressesAGeneratedInstallation) {
  ASSERT_EQ(Generate(root_, {}).exit_code, 0);
  const std::vector<std::string> before = BoardNames(quick_);
  RunOptions options;
  options.cwd = root_ + "/WORK";
  options.env = {{"QUICK", quick_}};

  const RunResult listing = RunBrdshufl({"/L"}, options);
  ASSERT_EQ(listing.exit_code, 0) << listing.out;
  // The listing has a line for each slot, not just for the 120 areas in use.
  EXPECT_EQ(Lines(ReadFile(root_ + "/WORK/MSGCFG.LST")).size(), 200u);

  const RunResult compress = RunBrdshufl({"/C"}, options);
  ASSERT_EQ(compress.exit_code, 0) << compress.out;
  EXPECT_NE(compress.out.find("QuickBBS Message Base Is Ready For Use!"), std::string::npos)
      << compress.out;
  std::vector<std::string> in_use;
  std::copy_if(before.begin(), before.end(), std::back_inserter(in_use),
               [](const std::string& name) { return !name.empty(); });
  std::vector<std::string> after = BoardNames(quick_);
  // Drops the placeholder for board 0, so that index 0 is board 1. The areas must then fill boards
  // 1 to 120 in their old order, with only empty slots behind them: areas in slots 1, 4 and 7
  // would move to 1, 2 and 3.
  after.erase(after.begin());
  ASSERT_EQ(after.size(), static_cast<size_t>(kBoardSlots));
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 120), in_use);
  EXPECT_TRUE(std::all_of(after.begin() + 120, after.end(),
                          [](const std::string& name) { return name.empty(); }));
}

// What the benchmark relies on: a copy of an installation with relative paths is renumbered by
// /C without a byte of the original changing.
TEST_F(SampleToolTest, ACopyWithRelativePathsIsCompressedOnItsOwn) {
  // Relative paths are what makes the copy independent: "../QBBS/MSG/" is resolved from the copy's
  // own WORK, while absolute paths in the copied configuration would still lead to the original.
  ASSERT_EQ(Generate(root_, {"--messages", "500", "--menus", "4", "--relative-paths"}).exit_code,
            0);
  const auto original = SnapshotTree(root_);
  const std::string copy = dir_ / "copy";
  std::filesystem::copy(root_, copy, std::filesystem::copy_options::recursive);
  RunOptions options;
  options.cwd = copy + "/WORK";
  options.env = {{"QUICK", copy + "/QBBS"}};

  const RunResult compress = RunBrdshufl({"/C"}, options);
  ASSERT_EQ(compress.exit_code, 0) << compress.out;
  EXPECT_TRUE(SnapshotTree(root_) == original);
  // Shows that /C did renumber the copy; an unchanged original would prove nothing if the run had
  // changed no file at all.
  EXPECT_NE(ReadFile(copy + "/QBBS/MSG/MSGHDR.BBS"), ReadFile(quick_ + "/MSG/MSGHDR.BBS"));
}

struct BadCommandLine {
  const char* name;
  std::vector<std::string> args;  // DIR stands for a directory that must not be created
};

void PrintTo(const BadCommandLine& c, std::ostream* os) { *os << c.name; }

class SampleToolUsageTest : public SampleToolTest,
                            public ::testing::WithParamInterface<BadCommandLine> {};

TEST_P(SampleToolUsageTest, ShowsTheUsageAndWritesNothing) {
  // The parameters are built before any fixture has its temporary directory, so the real path can
  // only be put in here, in a copy of the list. Only an argument that is exactly "DIR" is
  // replaced.
  std::vector<std::string> args = GetParam().args;
  std::replace(args.begin(), args.end(), std::string("DIR"), root_);
  const RunResult result = RunProgram(SampleToolPath(), args, {});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("usage: brdshufl-sample --dir DIR"), std::string::npos) << result.err;
  // The whole command line has to be checked before the directory is created, even when the wrong
  // option comes after a good --dir.
  EXPECT_FALSE(Exists(root_));
}

// The numeric cases lie just outside what is accepted: 201 areas where 200 work, 32768 messages
// where 32767 do. "12x" shows that a number followed by other characters is refused, not cut to
// 12.
INSTANTIATE_TEST_SUITE_P(
    Options, SampleToolUsageTest,
    ::testing::Values(BadCommandLine{"NoArguments", {}},
                      BadCommandLine{"NoDirectory", {"--areas", "5"}},
                      BadCommandLine{"DirectoryWithoutValue", {"--dir"}},
                      BadCommandLine{"UnknownOption", {"--dir", "DIR", "--colour", "red"}},
                      BadCommandLine{"StrayArgument", {"--dir", "DIR", "extra"}},
                      BadCommandLine{"TooManyAreas", {"--dir", "DIR", "--areas", "201"}},
                      BadCommandLine{"NegativeUsers", {"--dir", "DIR", "--users", "-1"}},
                      BadCommandLine{"TooManyUsers", {"--dir", "DIR", "--users", "100001"}},
                      BadCommandLine{"TooManyMenuRecords", {"--dir", "DIR", "--menu-records=1001"}},
                      BadCommandLine{"TooManyMessages", {"--dir", "DIR", "--messages=32768"}},
                      BadCommandLine{"SeedNotANumber", {"--dir", "DIR", "--seed", "12x"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Exit code 1 sets this refusal apart from a wrong command line, which gives 2. The file present
// bears a name the generator writes itself, so an overwrite would show, and the missing WORK
// proves that it stopped before creating anything.
TEST_F(SampleToolTest, LeavesADirectoryThatIsNotEmptyAlone) {
  std::filesystem::create_directories(quick_);
  WriteFile(quick_ + "/QUICKCFG.DAT", "a sysop's own configuration");
  const RunResult result = Generate(root_, {});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("not empty"), std::string::npos) << result.err;
  EXPECT_EQ(ReadFile(quick_ + "/QUICKCFG.DAT"), "a sysop's own configuration");
  EXPECT_EQ(ListDir(root_), std::vector<std::string>{"QBBS"});
}

}  // namespace
}  // namespace brdshufl::e2e
