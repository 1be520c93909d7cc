#include "util/checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace brdshufl::util {
namespace {

// Texts of every length around the stripe of 32 bytes differ from each other, and from the same
// text one byte shorter.
TEST(ChecksumTest, EveryLengthAndEveryByteCounts) {
  std::string text;
  uint64_t previous = ChecksumOf(text);
  for (int i = 0; i < 100; ++i) {
    text += static_cast<char>(i % 3);
    const uint64_t now = ChecksumOf(text);
    EXPECT_NE(now, previous) << text.size();
    previous = now;
  }
  EXPECT_NE(ChecksumOf(std::string(64, '\0')), ChecksumOf(std::string(65, '\0')));
  EXPECT_EQ(ChecksumOf("QuickBBS"), ChecksumOf("QuickBBS"));
}

// Pieces of any size give the checksum of the whole, and one changed byte changes it.
TEST(ChecksumTest, PiecesAddUpToTheWhole) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>(i * 37);
  for (const size_t piece : {1u, 7u, 31u, 32u, 33u, 187u, 999u}) {
    Checksum sum;
    for (size_t pos = 0; pos < text.size(); pos += piece)
      sum.Add(std::string_view(text).substr(pos, piece));
    EXPECT_EQ(sum.Value(), ChecksumOf(text)) << piece;
  }
  for (const size_t at : {0u, 31u, 500u, 990u, 999u}) {
    std::string changed = text;
    changed[at] ^= 1;
    EXPECT_NE(ChecksumOf(changed), ChecksumOf(text)) << at;
  }
}

// The values stand in undo journals already written: every length of a text, around the
// stripes and the words of its tail, keeps the checksum it had when the words were loaded a
// byte at a time.
TEST(ChecksumTest, ValuesStayAsJournalsHoldThem) {
  struct Case {
    size_t length;
    uint64_t value;
  };
  constexpr Case kCases[] = {
      {0, 0xef46db3751d8e999ull},   {1, 0xa96c7f0ce858bbb7ull},   {3, 0xbed43740ee6332bbull},
      {4, 0xfa212ae44b3bb23dull},   {7, 0x2744460dd675d2c0ull},   {8, 0x994b676b71ce94ddull},
      {15, 0x09e6451ed2ff8b1dull},  {31, 0x6711d55e306b5d8full},  {32, 0x07f7b8e3bc5d6e25ull},
      {33, 0x09f85eeb4e1cbe9full},  {63, 0xb7c9968c066cb6a5ull},  {64, 0x50d4159a0411632eull},
      {100, 0x9ddada11d3dc2d8full}, {255, 0x15a6db05d4e83df4ull}, {300, 0xc68e7ef39b5ca10eull},
  };
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>((i * 131 + 7) & 0xFF);
  for (const Case& c : kCases) {
    EXPECT_EQ(ChecksumOf(std::string_view(text).substr(0, c.length)), c.value) << c.length;
  }
}

}  // namespace
}  // namespace brdshufl::util
