#include "util/checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace brdshufl::util {
namespace {

TEST(ChecksumTest, KnownValues) {
  EXPECT_EQ(ChecksumOf(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(ChecksumOf("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(ChecksumOf("foobar"), 0x85944171f73967e8ull);
}

// Pieces of any size give the checksum of the whole, and one changed byte changes it.
TEST(ChecksumTest, PiecesAddUpToTheWhole) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>(i * 37);
  for (const size_t piece : {1u, 7u, 187u, 999u}) {
    Checksum sum;
    for (size_t pos = 0; pos < text.size(); pos += piece)
      sum.Add(std::string_view(text).substr(pos, piece));
    EXPECT_EQ(sum.Value(), ChecksumOf(text)) << piece;
  }
  std::string changed = text;
  changed[500] ^= 1;
  EXPECT_NE(ChecksumOf(changed), ChecksumOf(text));
}

}  // namespace
}  // namespace brdshufl::util
