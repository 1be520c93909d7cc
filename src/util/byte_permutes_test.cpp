#include "util/byte_permutes.h"

#include <gtest/gtest.h>

#ifdef BRDSHUFL_BYTE_PERMUTES

#include <random>
#include <vector>

namespace brdshufl::util {
namespace {

// Records of every length of vectors, whole and partial, each byte taken from anywhere in the
// record or from none, against the same rearrangement byte by byte; nothing after the last
// record is written.
TEST(BytePermutesTest, RecordsOfEveryLengthTakeTheirBytesFromTheirSources) {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
      !__builtin_cpu_supports("avx512vbmi")) {
    GTEST_SKIP() << "the processor has no byte permutes";
  }
  constexpr size_t kRecords = 5;
  constexpr uint8_t kGuard = 0xA5;
  std::mt19937 random(7);
  for (const size_t size : std::vector<size_t>{1, 2, 63, 64, 65, 127, 128, 129, 200, 255, 256, 320,
                                               400, 448, 511, 512}) {
    SCOPED_TRACE(size);
    std::uniform_int_distribution<size_t> pick(0, size + size / 4);
    std::vector<uint16_t> source(size);
    for (uint16_t& from : source) {
      const size_t at = pick(random);
      from = at < size ? static_cast<uint16_t>(at) : BytePermutes::kNoSource;
    }
    std::vector<uint8_t> read(kRecords * size);
    for (uint8_t& byte : read) byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> expected(read.size() + BytePermutes::kMaxSize, kGuard);
    for (size_t record = 0; record < kRecords; ++record) {
      for (size_t byte = 0; byte < size; ++byte) {
        expected[record * size + byte] =
            source[byte] == BytePermutes::kNoSource ? 0 : read[record * size + source[byte]];
      }
    }

    std::vector<uint8_t> moved(expected.size(), kGuard);
    BytePermutes(source).Convert(read.data(), moved.data(), kRecords);

    EXPECT_EQ(moved, expected);
  }
}

}  // namespace
}  // namespace brdshufl::util

#endif
