/*
 * Writes configuration files byte by byte, loads them through the real record file and table, and
 * compares the resulting findings with the exact expected lines. A second test takes the in-use
 * bits and the refusal reasons from a file of fewer than 200 records. Each test works in its own
 * temporary directory.
 */
#include "core/area_config_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "fixtures/findings.h"

namespace brdshufl {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

// The bytes of `count` records, board b named names[b - 1] ("" past the names); the bytes past
// each name are not blank, as in a real file.
std::string ConfigBytes(const std::vector<std::string>& names, size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) {
    AreaConfigRecord record;
    record.Bytes.fill(static_cast<uint8_t>('a' + i % 26));
    // SetName must follow the fill: it overwrites just the length byte and the name, so the filler
    // survives behind them. An empty name changes only the length byte, to 0.
    record.SetName(i < names.size() ? names[i] : "");
    bytes.append(record.Bytes.begin(), record.Bytes.end());
  }
  return bytes;
}

struct ConfigCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> findings;
};

// GoogleTest finds this overload by argument type and prints the label, not the many kilobytes of
// record bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.label; }

class AreaConfigCheckTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(AreaConfigCheckTest, FindsWhatTheExportOrTheImportWouldMeet) {
  const ConfigCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "MSGCFG.DAT", c.bytes);
  // The file stays open after loading because the check itself needs it too, for the partial
  // record.
  host::RecordFile file = host::RecordFile::Open({dir / "MSGCFG.DAT", 0}, AreaConfigRecord::kSize,
                                                 host::RecordAccess::kReadOnly);
  const AreaNameTable config = AreaNameTable::Load(file);
  Findings findings;
  CheckAreaConfig(file, config, findings);
  // The vectors are compared element by element, so the order of the findings counts as well as
  // their text.
  EXPECT_EQ(FindingLines(findings), c.findings);
}

// One character more than the 66 the import looks names up by, the shortest length that is
// reported.
const std::string kLong(67, 'L');

// Cases about names use exactly 200 records, so the record count adds no finding of its own. In
// PartialRecord the 4 bytes of "tail" follow 200 whole records, so the count still passes and the
// fragment is reported as record 201. The labels become test names and must be unique, without
// blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Configurations, AreaConfigCheckTest,
    ::testing::Values(
        // Names that differ only in case or blanks, and the longest name found, are no problem.
        ConfigCase{"Clean",
                   ConfigBytes({"General", "", "general", "General ", std::string(66, 'x')}, 200),
                   {}},
        ConfigCase{"TooFewRecords",
                   ConfigBytes({"General"}, 150),
                   {"MSGCFG.DAT: Holds 150 Records, Not 200: An Import Needs All 200 Slots"}},
        ConfigCase{"TooManyRecords",
                   ConfigBytes({"General"}, 201),
                   {"MSGCFG.DAT: Holds 201 Records, More Than The 200 Areas BRDSHUFL Can "
                    "Rearrange"}},
        ConfigCase{"PartialRecord",
                   ConfigBytes({"General"}, 200) + "tail",
                   {"MSGCFG.DAT Record 201: Holds Only 4 Of Its 148 Bytes: The File Ends In A "
                    "Partial Record"}},
        ConfigCase{"NamesTheExportRefuses",
                   ConfigBytes({"One", "Line\nFeed", "", "Ctrl\x1AZ"}, 200),
                   {"MSGCFG.DAT Board 2: Its Name Holds A Line Feed Or Ctrl-Z: The Export Would "
                    "Refuse It",
                    "MSGCFG.DAT Board 4: Its Name Holds A Line Feed Or Ctrl-Z: The Export Would "
                    "Refuse It"}},
        ConfigCase{"NameTooLongToFind",
                   ConfigBytes({"One", kLong}, 200),
                   {"MSGCFG.DAT Board 2: Its Name Is 67 Characters Long: The Import Finds Areas "
                    "By The First 66 And Would Never Find It"}},
        // Empty slots share the empty name; a third area of one name names the first.
        ConfigCase{"DuplicateNames",
                   ConfigBytes({"General", "", "Local", "General", "", "General"}, 200),
                   {"MSGCFG.DAT Board 4: Its Name \"General\" Is Also The Name Of Board 1",
                    "MSGCFG.DAT Board 6: Its Name \"General\" Is Also The Name Of Board 1"}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(BoardsInUseTest, HoldsTheNamedSlotsOfTheFirst200Records) {
  TempDir dir;
  std::vector<std::string> names(201, "Area");
  names[6] = "";
  // Only 120 of the 201 names reach the file, so boards 121 to 200 are valid numbers without a
  // record. names[6], the empty one, is board 7.
  WriteFile(dir / "MSGCFG.DAT", ConfigBytes(names, 120));
  host::RecordFile file = host::RecordFile::Open({dir / "MSGCFG.DAT", 0}, AreaConfigRecord::kSize);
  const BoardsInUse boards(AreaNameTable::Load(file));

  EXPECT_EQ(boards.records(), 120u);
  EXPECT_TRUE(boards.Holds(1));
  EXPECT_TRUE(boards.Holds(120));
  // Board 7 is empty, 121 and 200 lie past the records, and 0, 201 and -1 are outside the range of
  // boards.
  for (const int64_t board : {0, 7, 121, 200, 201, -1}) EXPECT_FALSE(boards.Holds(board)) << board;
  EXPECT_EQ(boards.UnusedReason(7), "Holds No Area");
  EXPECT_EQ(boards.UnusedReason(121), "Lies Past The 120 Records Of MSGCFG.DAT");
  EXPECT_EQ(boards.UnusedReason(0), "Is None Of The 200 Boards");
  // 201 is also past the 120 records, but the range is tested first and decides the reason.
  EXPECT_EQ(boards.UnusedReason(201), "Is None Of The 200 Boards");
  EXPECT_FALSE(BoardsInUse().Holds(1));
}

}  // namespace
}  // namespace brdshufl
