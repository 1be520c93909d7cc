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

}  // namespace
}  // namespace brdshufl::util
