/*
 * Pins the record's layout by checking its getters and setters against raw byte positions. The
 * offsets are written as plain numbers, so a changed constant in the header fails here instead of
 * moving along with the test. Reads are checked by planting bytes and calling the getter; writes
 * by calling one setter on a copy of a patterned record and comparing everything outside the
 * expected range with the untouched original.
 */
#include "core/system_config.h"

#include <gtest/gtest.h>

#include <string>

namespace brdshufl {
namespace {

using Record = SystemConfigRecord;

// A record whose every byte differs from its neighbours, so that a stray write shows.
Record Patterned() {
  Record record;
  // Because 7 is odd, the values repeat only every 256 bytes: byte 0 holds 3, byte 36 holds 255,
  // and byte 37 wraps round to 6.
  for (size_t i = 0; i < Record::kSize; ++i) record.Bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return record;
}

// Stores a length byte and then the characters. What follows the text keeps its old bytes, so a
// getter that ignored the length would return them too.
void PutString(Record& record, size_t offset, std::string_view text) {
  record.Bytes[offset] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    record.Bytes[offset + 1 + i] = static_cast<uint8_t>(text[i]);
}

// Every byte outside [first, first + count) is as in `before`.
void ExpectOnlyChanged(const Record& before, const Record& after, size_t first, size_t count) {
  for (size_t i = 0; i < Record::kSize; ++i) {
    if (i >= first && i < first + count) continue;
    EXPECT_EQ(after.Bytes[i], before.Bytes[i]) << "byte " << i;
  }
}

TEST(SystemConfigRecordTest, ReadsEachFieldAtItsOffset) {
  Record record = Patterned();
  PutString(record, 554, "C:\\QBBS\\MENUS\\");
  PutString(record, 822, "D:\\MSG\\");
  // Low byte first: 0x34 followed by 0x12 reads as 0x1234.
  record.Bytes[1421] = 0x34;
  record.Bytes[1422] = 0x12;
  record.Bytes[1529] = 1;
  record.Bytes[1684] = 200;

  EXPECT_EQ(record.MenuPath(), "C:\\QBBS\\MENUS\\");
  EXPECT_EQ(record.MsgBasePath(), "D:\\MSG\\");
  EXPECT_EQ(record.BoardRef16(), 0x1234);
  EXPECT_EQ(record.ExtendedLastRead(), 1);
  EXPECT_EQ(record.BoardRef8(), 200);

  // FE FF is 0xFFFE, which must come back sign-extended as -2, not as 65534.
  record.Bytes[1421] = 0xFE;
  record.Bytes[1422] = 0xFF;
  EXPECT_EQ(record.BoardRef16(), -2);
}

TEST(SystemConfigRecordTest, EmptyAndOverlongPathsAreTakenAsStored) {
  Record record = Patterned();
  record.Bytes[822] = 0;
  EXPECT_EQ(record.MsgBasePath(), "");
  // A length byte above the capacity of 66 is taken as 66.
  record.Bytes[554] = 90;
  EXPECT_EQ(record.MenuPath().size(), 66u);
}

TEST(SystemConfigRecordTest, EachSetterChangesOnlyItsOwnBytes) {
  const Record before = Patterned();

  Record record = before;
  record.SetMenuPath("C:\\MNU\\");
  EXPECT_EQ(record.Bytes[554], 7);
  EXPECT_EQ(std::string(record.Bytes.begin() + 555, record.Bytes.begin() + 562), "C:\\MNU\\");
  // Eight bytes are the length byte and seven characters; the rest of the path field must keep its
  // old contents.
  ExpectOnlyChanged(before, record, 554, 8);

  record = before;
  record.SetMsgBasePath("D:\\MSG\\");
  EXPECT_EQ(record.Bytes[822], 7);
  EXPECT_EQ(std::string(record.Bytes.begin() + 823, record.Bytes.begin() + 830), "D:\\MSG\\");
  ExpectOnlyChanged(before, record, 822, 8);

  record = before;
  record.SetBoardRef16(-3);
  EXPECT_EQ(record.Bytes[1421], 0xFD);
  EXPECT_EQ(record.Bytes[1422], 0xFF);
  ExpectOnlyChanged(before, record, 1421, 2);

  record = before;
  record.SetExtendedLastRead(1);
  EXPECT_EQ(record.Bytes[1529], 1);
  ExpectOnlyChanged(before, record, 1529, 1);

  record = before;
  record.SetBoardRef8(17);
  EXPECT_EQ(record.Bytes[1684], 17);
  ExpectOnlyChanged(before, record, 1684, 1);
}

TEST(SystemConfigRecordTest, PathSetterCutsAtSixtySixCharacters) {
  const Record before = Patterned();
  Record record = before;
  record.SetMenuPath(std::string(80, 'M'));
  EXPECT_EQ(record.MenuPath(), std::string(66, 'M'));
  // 67 bytes are the length byte and the 66 characters kept of the 80.
  ExpectOnlyChanged(before, record, 554, 67);
}

}  // namespace
}  // namespace brdshufl
