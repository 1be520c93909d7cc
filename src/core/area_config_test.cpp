/*
 * Checks the record's name rules on bytes set by hand, then the lookup on tables loaded from real
 * files. The record tests centre on the 66-character limit, the length byte and the bytes behind
 * the name, which must neither take part in a comparison nor change. The fixture writes, loads and
 * closes a file for each table, so the lookups run on memory alone.
 */
#include "core/area_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/scratch.h"
#include "host/run_end.h"

namespace brdshufl {
namespace {

// Sets the length byte and the characters directly, without SetName, so the reading methods are
// tested independently of it. The 'x' filler would show up in a name read too far. `name` must fit
// the 147 bytes after the length.
AreaConfigRecord WithStoredName(std::string_view name) {
  AreaConfigRecord record;
  for (size_t i = 0; i < AreaConfigRecord::kSize; ++i) record.Bytes[i] = 'x';
  record.Bytes[0] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), record.Bytes.begin() + 1);
  return record;
}

TEST(AreaConfigRecordTest, NameIsCutToSixtySixCharacters) {
  // 70 characters in all: StoredName() returns each of them, Name() drops the last four.
  const std::string long_name = std::string(66, 'A') + "BCDE";
  const AreaConfigRecord record = WithStoredName(long_name);
  EXPECT_EQ(record.StoredName(), long_name);
  EXPECT_EQ(record.Name(), std::string(66, 'A'));

  EXPECT_EQ(WithStoredName("General").Name(), "General");
  EXPECT_TRUE(WithStoredName("").IsEmpty());
  EXPECT_EQ(WithStoredName("").Name(), "");
}

TEST(AreaConfigRecordTest, LengthByteBeyondTheRecordReachesOnlyToItsEnd) {
  AreaConfigRecord record = WithStoredName("");
  // With 255 as length the view is clamped to the 147 filler bytes, and Name() then cuts those to
  // 66.
  record.Bytes[0] = 255;
  EXPECT_EQ(record.StoredName(), std::string(AreaConfigRecord::kSize - 1, 'x'));
  EXPECT_EQ(record.Name(), std::string(66, 'x'));
}

TEST(AreaConfigRecordTest, NameEqualsComparesWholeNamesExactly) {
  const AreaConfigRecord record = WithStoredName("General Chat");
  EXPECT_TRUE(record.NameEquals("General Chat"));
  EXPECT_FALSE(record.NameEquals("general chat"));
  EXPECT_FALSE(record.NameEquals("General Chat "));
  EXPECT_FALSE(record.NameEquals(" General Chat"));
  EXPECT_FALSE(record.NameEquals("General"));
  EXPECT_FALSE(record.NameEquals(""));

  EXPECT_TRUE(WithStoredName(" Padded ").NameEquals(" Padded "));
  EXPECT_TRUE(WithStoredName("").NameEquals(""));
  // The bytes past the name do not take part.
  EXPECT_FALSE(WithStoredName("").NameEquals("x"));
}

TEST(AreaConfigRecordTest, StoredNameOverSixtySixEqualsNoKeyTheProgramBuilds) {
  const std::string long_name = std::string(66, 'N') + "more";
  const AreaConfigRecord record = WithStoredName(long_name);
  // The record does not even equal its own Name(): the length byte says 70, the cut name has 66
  // characters.
  EXPECT_FALSE(record.NameEquals(record.Name()));
  EXPECT_FALSE(record.NameEquals(std::string(66, 'N')));

  const std::string exactly_66(66, 'S');
  EXPECT_TRUE(WithStoredName(exactly_66).NameEquals(exactly_66));
}

TEST(AreaConfigRecordTest, SetAndClearNameKeepTheOtherBytes) {
  const AreaConfigRecord before = WithStoredName("Old Name Here");
  AreaConfigRecord record = before;
  record.SetName("New");
  // Just four bytes may differ after SetName("New"), the length and three letters; the tail of the
  // old, longer name stays behind them.
  AreaConfigRecord expected = before;
  expected.Bytes[0] = 3;
  expected.Bytes[1] = 'N';
  expected.Bytes[2] = 'e';
  expected.Bytes[3] = 'w';
  EXPECT_EQ(record.Bytes, expected.Bytes);

  record.ClearName();
  // Clearing resets the length alone, so the letters of "New" are still expected in place.
  expected.Bytes[0] = 0;
  EXPECT_EQ(record.Bytes, expected.Bytes);
}

class AreaNameTableTest : public ::testing::Test {
 protected:
  // A table loaded from a file of records named `names`.
  AreaNameTable TableOf(const std::vector<std::string>& names) {
    const std::string path = dir_ + "/msgcfg.dat";
    {
      // The inner block destroys the stream, which flushes and closes it, before the file is
      // opened for reading.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      for (size_t i = 0; i < names.size(); ++i) {
        AreaConfigRecord record;
        // Filling each record with its own index lets a test tell from any byte past the name
        // which record it came from.
        record.Bytes.fill(static_cast<uint8_t>(i));
        record.SetName(names[i]);
        out.write(reinterpret_cast<const char*>(record.Bytes.data()), AreaConfigRecord::kSize);
      }
    }
    auto file = host::RecordFile::Open({path, 0}, AreaConfigRecord::kSize);
    AreaNameTable table = AreaNameTable::Load(file);
    // The table holds copies of the records, so it can be returned after the file is closed.
    file.Close();
    return table;
  }

  // Must be declared before dir_, whose initializer calls temp_.path(): members are initialized in
  // declaration order.
  test_support::TempDir temp_;
  std::string dir_ = temp_.path();
};

TEST_F(AreaNameTableTest, FindReturnsTheFirstMatchingIndexOrMinusOne) {
  const AreaNameTable table = TableOf({"Alpha", "Beta", "Twin", "Gamma", "Twin", "Last"});
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(table.Find("Alpha"), 0);
  EXPECT_EQ(table.Find("Twin"), 2);
  EXPECT_EQ(table.Find("Last"), 5);
  EXPECT_EQ(table.Find("Absent"), -1);
  EXPECT_EQ(table.Find("alpha"), -1);
  EXPECT_EQ(table.Find("Beta "), -1);
  EXPECT_EQ(table.Find(""), -1);
  // Each record is carried whole.
  EXPECT_EQ(table.record(3).Bytes[AreaConfigRecord::kSize - 1], 3);
}

TEST_F(AreaNameTableTest, EmptyNameFindsTheFirstEmptySlot) {
  std::vector<std::string> names(12, "Area");
  // The suffix makes the names distinct, "Area0" to "Area11", before slots 7 and 9 are emptied;
  // the lower one must win.
  for (size_t i = 0; i < names.size(); ++i) names[i] += std::to_string(i);
  names[7] = "";
  names[9] = "";
  EXPECT_EQ(TableOf(names).Find(""), 7);
}

TEST_F(AreaNameTableTest, LongStoredNameIsNeverFound) {
  AreaNameTable table = TableOf({std::string(70, 'L'), "Other"});
  EXPECT_EQ(table.Find(std::string(66, 'L')), -1);
  EXPECT_EQ(table.Find("Other"), 1);
}

TEST_F(AreaNameTableTest, EmptyFileFailsAsAReadPastTheEnd) {
  // Loading an empty file succeeds; the error comes only with the first Find.
  const AreaNameTable table = TableOf({});
  try {
    table.Find("Alpha");
    // Reached only when Find returns normally, so a missing exception fails the test.
    FAIL() << "expected RunError";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), 100);
    EXPECT_EQ(error.location(), "read " + dir_ + "/msgcfg.dat");
  }
}

}  // namespace
}  // namespace brdshufl
