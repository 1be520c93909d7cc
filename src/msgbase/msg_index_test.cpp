/*
 * Pins the byte layout of the three index records by setting fields through the accessors and
 * looking at the raw bytes, or the reverse. These are on-disk formats, so a shifted offset or
 * swapped byte order has to fail here even when getter and setter still agree.
 */
#include "msgbase/msg_index.h"

#include <gtest/gtest.h>

#include <string>

namespace brdshufl {
namespace {

TEST(MsgIndexRecordTest, NumberThenBoard) {
  MsgIndexRecord record;
  record.SetNumber(-1);
  record.SetBoard(200);
  EXPECT_EQ(record.Bytes, (std::array<uint8_t, 3>{0xFF, 0xFF, 200}));
  record.Bytes = {0x34, 0x12, 5};
  EXPECT_EQ(record.Number(), 0x1234);
  EXPECT_EQ(record.Board(), 5);
}

TEST(MsgToIndexRecordTest, TextIsALengthPrefixedStringOfThirtyFive) {
  MsgToIndexRecord record;
  // The filler shows how far SetText writes: 11 characters fill bytes 1 to 11, and byte 12 is left
  // alone.
  record.Bytes.fill('#');
  record.SetText("* Deleted *");
  EXPECT_EQ(record.Bytes[0], 11);
  EXPECT_EQ(record.Text(), "* Deleted *");
  EXPECT_EQ(record.Bytes[12], '#');
  record.SetText(std::string(50, 'x'));
  EXPECT_EQ(record.Text(), std::string(35, 'x'));
}

TEST(MsgInfoRecordTest, CountersSitAtTheirOffsetsLittleEndian) {
  MsgInfoRecord record;
  record.SetLowestNumber(1);
  record.SetHighestNumber(0x0203);
  record.SetActiveTotal(-1);
  record.SetActivePerBoard(1, 0x0405);
  record.SetActivePerBoard(200, 0x0607);

  EXPECT_EQ(record.Bytes[0], 1);
  EXPECT_EQ(record.Bytes[2], 0x03);
  EXPECT_EQ(record.Bytes[3], 0x02);
  EXPECT_EQ(record.Bytes[4], 0xFF);
  EXPECT_EQ(record.Bytes[5], 0xFF);
  EXPECT_EQ(record.Bytes[6], 0x05);
  EXPECT_EQ(record.Bytes[7], 0x04);
  // Board 200 sits at 6 + 2 * 199 = 404, the last word of the 406-byte record.
  EXPECT_EQ(record.Bytes[404], 0x07);
  EXPECT_EQ(record.Bytes[405], 0x06);
  EXPECT_EQ(record.ActivePerBoard(200), 0x0607);
  EXPECT_EQ(record.ActivePerBoard(2), 0);
  EXPECT_EQ(record.HighestNumber(), 0x0203);
  EXPECT_EQ(record.ActiveTotal(), -1);
}

}  // namespace
}  // namespace brdshufl
