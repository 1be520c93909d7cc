/*
 * Checks the field helpers on small byte buffers. The writing tests place other bytes beside or
 * inside the field, so a write that goes too far shows up as well as a wrong value.
 */
#include "util/le_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace brdshufl::util {
namespace {

TEST(LeBytesTest, SignedSixteenBitRoundTripsLittleEndian) {
  struct Case {
    int16_t value;
    uint8_t low;
    uint8_t high;
  };
  for (const Case c : {Case{0, 0x00, 0x00}, Case{1, 0x01, 0x00}, Case{0x1234, 0x34, 0x12},
                       Case{-1, 0xFF, 0xFF}, Case{-2, 0xFE, 0xFF}, Case{32767, 0xFF, 0x7F},
                       Case{-32768, 0x00, 0x80}, Case{200, 0xC8, 0x00}}) {
    // The 0xAA bytes on both sides of the field at offsets 1 and 2 must survive the write.
    std::array<uint8_t, 4> bytes{0xAA, 0xAA, 0xAA, 0xAA};
    PutI16(bytes, 1, c.value);
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{0xAA, c.low, c.high, 0xAA})) << c.value;
    EXPECT_EQ(GetI16(bytes, 1), c.value);
  }
}

TEST(LeBytesTest, UnsignedByte) {
  std::array<uint8_t, 2> bytes{};
  PutU8(bytes, 1, 0xF0);
  EXPECT_EQ(GetU8(bytes, 1), 0xF0);
  EXPECT_EQ(GetU8(bytes, 0), 0);
}

TEST(LeBytesTest, PascalStringReadsItsLength) {
  // The length byte sits at offset 1 and says 3, so "de" is not part of the result although the
  // field has room for it.
  const std::vector<uint8_t> bytes{'x', 3, 'a', 'b', 'c', 'd', 'e'};
  EXPECT_EQ(GetPascalString(bytes, 1, 5), "abc");
  const std::vector<uint8_t> empty{0, 'z', 'z'};
  EXPECT_EQ(GetPascalString(empty, 0, 2), "");
}

TEST(LeBytesTest, PascalStringLengthAboveCapacityIsCutToCapacity) {
  // A length of 200 in a field of 3 must not run on into "next"; the second buffer tries the
  // smallest excess, 4.
  const std::vector<uint8_t> bytes{200, 'a', 'b', 'c', 'n', 'e', 'x', 't'};
  EXPECT_EQ(GetPascalString(bytes, 0, 3), "abc");
  const std::vector<uint8_t> one_over{4, 'a', 'b', 'c', 'n'};
  EXPECT_EQ(GetPascalString(one_over, 0, 3), "abc");
}

TEST(LeBytesTest, PutPascalStringKeepsBytesPastNewLength) {
  // "hi" changes the length to 2 and two characters; the old "llo" stays behind it.
  std::vector<uint8_t> bytes{5, 'h', 'e', 'l', 'l', 'o', 'X'};
  PutPascalString(bytes, 0, 5, "hi");
  EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 'h', 'i', 'l', 'l', 'o', 'X'}));
  EXPECT_EQ(GetPascalString(bytes, 0, 5), "hi");
}

TEST(LeBytesTest, PutPascalStringCutsTextToCapacity) {
  std::vector<uint8_t> bytes{0, 0, 0, 0, 'X'};
  PutPascalString(bytes, 0, 3, "abcdef");
  EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 'a', 'b', 'c', 'X'}));
}

TEST(LeBytesTest, PascalStringKeepsEightBitBytes) {
  std::vector<uint8_t> bytes(6, 0);
  PutPascalString(bytes, 0, 5, "\xE1\x16\xFF");
  EXPECT_EQ(GetPascalString(bytes, 0, 5), "\xE1\x16\xFF");
  // Index 3 holds the third character, since index 0 is the length byte.
  EXPECT_EQ(bytes[3], 0xFF);
}

}  // namespace
}  // namespace brdshufl::util
