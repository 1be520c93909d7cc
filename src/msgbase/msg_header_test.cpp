/*
 * Checks the header accessors against literal byte positions rather than the record's own offset
 * constants, so a wrong constant fails here. The setter tests start from a patterned record,
 * change one field and compare the bytes outside it with a copy taken before. TestBit has its own
 * table of cases, since the deleted and received flags rest on it.
 */
#include "msgbase/msg_header.h"

#include <gtest/gtest.h>

#include <string>

namespace brdshufl {
namespace {

struct BitCase {
  uint8_t value;
  int bit;
  bool set;
};

// gtest finds this by argument-dependent lookup and uses it to print a case, in place of a dump of
// the struct's bytes.
void PrintTo(const BitCase& c, std::ostream* os) { *os << int{c.value} << " bit " << c.bit; }

class TestBitTest : public ::testing::TestWithParam<BitCase> {};

TEST_P(TestBitTest, TellsWhetherTheBitIsSet) {
  EXPECT_EQ(TestBit(GetParam().value, GetParam().bit), GetParam().set)
      << int{GetParam().value} << " bit " << GetParam().bit;
}

// 0xEF, 0xFE and 0x7F have every bit set but the one asked for, so a test of the wrong bit or of
// the whole value would fail.
INSTANTIATE_TEST_SUITE_P(Bits, TestBitTest,
                         ::testing::Values(BitCase{0x01, 0, true}, BitCase{0x01, 1, false},
                                           BitCase{0x10, 4, true}, BitCase{0xEF, 4, false},
                                           BitCase{0xFE, 0, false}, BitCase{0x80, 7, true},
                                           BitCase{0x7F, 7, false}, BitCase{0x00, 3, false}));

// A header whose every byte differs from its neighbours, so that a stray write shows.
MsgHeaderRecord Patterned() {
  MsgHeaderRecord record;
  for (size_t i = 0; i < MsgHeaderRecord::kSize; ++i) {
    // The cast wraps at 256: byte 51 is 51 * 5 + 1 = 256, stored as 0.
    record.Bytes[i] = static_cast<uint8_t>(i * 5 + 1);
  }
  return record;
}

// The exempt range is half open: first 42 and count 36 leave out bytes 42 to 77, the length byte
// and 35 characters.
void ExpectOnlyChanged(const MsgHeaderRecord& before, const MsgHeaderRecord& after, size_t first,
                       size_t count) {
  for (size_t i = 0; i < MsgHeaderRecord::kSize; ++i) {
    if (i >= first && i < first + count) continue;
    EXPECT_EQ(after.Bytes[i], before.Bytes[i]) << "byte " << i;
  }
}

TEST(MsgHeaderRecordTest, ReadsEachFieldAtItsOffset) {
  MsgHeaderRecord record = Patterned();
  // Low byte first: 0x39, 0x30 is 0x3039, or 12345.
  record.Bytes[0] = 0x39;
  record.Bytes[1] = 0x30;
  record.Bytes[24] = 0x11;
  record.Bytes[26] = 200;
  const std::string to = "Sysop";
  record.Bytes[42] = static_cast<uint8_t>(to.size());
  for (size_t i = 0; i < to.size(); ++i) record.Bytes[43 + i] = static_cast<uint8_t>(to[i]);

  EXPECT_EQ(record.Number(), 12345);
  EXPECT_EQ(record.Attributes(), 0x11);
  EXPECT_TRUE(record.IsDeleted());
  EXPECT_TRUE(record.IsReceived());
  EXPECT_EQ(record.Board(), 200);
  EXPECT_EQ(record.Recipient(), "Sysop");

  record.Bytes[0] = 0xFF;
  record.Bytes[1] = 0xFF;
  // The complement of 0x11: bits 0 and 4 are clear and every other bit is set, so neither flag may
  // pick up a neighbouring bit.
  record.Bytes[24] = 0xEE;
  EXPECT_EQ(record.Number(), -1);
  EXPECT_FALSE(record.IsDeleted());
  EXPECT_FALSE(record.IsReceived());
}

TEST(MsgHeaderRecordTest, RecipientIsCutToThirtyFiveCharacters) {
  MsgHeaderRecord record = Patterned();
  // The length byte claims more than the field holds; the reader has to stop at 35 instead of
  // running on into the bytes after it.
  record.Bytes[42] = 60;
  for (size_t i = 0; i < 60; ++i) record.Bytes[43 + i] = static_cast<uint8_t>('a' + i % 26);
  const std::string recipient = record.Recipient();
  ASSERT_EQ(recipient.size(), 35u);
  EXPECT_EQ(recipient.substr(0, 3), "abc");
  EXPECT_EQ(recipient.back(), 'i');  // the 35th letter of the run

  const MsgHeaderRecord before = Patterned();
  record = before;
  record.SetRecipient(std::string(40, 'R'));
  EXPECT_EQ(record.Recipient(), std::string(35, 'R'));
  ExpectOnlyChanged(before, record, 42, 36);
}

TEST(MsgHeaderRecordTest, EachSetterChangesOnlyItsOwnBytes) {
  const MsgHeaderRecord before = Patterned();

  MsgHeaderRecord record = before;
  record.SetNumber(-2);
  EXPECT_EQ(record.Bytes[0], 0xFE);
  EXPECT_EQ(record.Bytes[1], 0xFF);
  ExpectOnlyChanged(before, record, 0, 2);

  record = before;
  record.SetAttributes(0x01);
  EXPECT_EQ(record.Bytes[24], 0x01);
  ExpectOnlyChanged(before, record, 24, 1);

  record = before;
  record.SetBoard(7);
  EXPECT_EQ(record.Bytes[26], 7);
  ExpectOnlyChanged(before, record, 26, 1);

  record = before;
  record.SetRecipient("All");
  EXPECT_EQ(record.Bytes[42], 3);
  EXPECT_EQ(record.Recipient(), "All");
  // One length byte and three letters: the unused part of the field keeps its old bytes.
  ExpectOnlyChanged(before, record, 42, 4);
}

}  // namespace
}  // namespace brdshufl
