#include "usertables/user_record_moves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/area_config.h"
#include "fixtures/user_tables.h"
#include "host/processor.h"

namespace brdshufl {
namespace {

constexpr size_t kUsers = 23;
constexpr auto kBoards = static_cast<size_t>(kBoardSlots);
constexpr uint8_t kGuard = 0xA5;  // the bytes after the new records, which nothing may write

using test_tables::MapOf;

std::vector<int> AllBoards() {
  std::vector<int> boards(kBoards);
  std::iota(boards.begin(), boards.end(), 1);
  return boards;
}

// The boards in their order without those `drop` picks.
template <typename Drop>
std::vector<int> Without(Drop drop) {
  std::vector<int> boards = AllBoards();
  std::erase_if(boards, drop);
  return boards;
}

// The first `count` boards of a shuffle of all of them.
std::vector<int> Shuffled(size_t count, unsigned seed) {
  std::vector<int> boards = AllBoards();
  std::shuffle(boards.begin(), boards.end(), std::mt19937(seed));
  boards.resize(count);
  return boards;
}

std::vector<uint8_t> RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& value : bytes) value = static_cast<uint8_t>(byte(random));
  return bytes;
}

// What `Moves` makes of `kUsers` records of random bytes, in a buffer with guard bytes after
// them.
template <typename Moves>
std::vector<uint8_t> Converted(const Moves& moves, const std::vector<uint8_t>& old_records,
                               size_t record_size) {
  std::vector<uint8_t> moved(old_records.size() + record_size, kGuard);
  moves.Convert(old_records.data(), moved.data(), old_records.size() / record_size);
  return moved;
}

// New board k of each record holds the value of board old_boards[k - 1] as read, every other
// board 0, and the guard is whole.
void ExpectMoved(const std::vector<uint8_t>& old_records, const std::vector<uint8_t>& moved,
                 const std::vector<int>& old_boards, size_t width) {
  const size_t record_size = kBoards * width;
  std::vector<uint8_t> expected(old_records.size(), 0);
  for (size_t user = 0; user < kUsers; ++user) {
    for (size_t board = 0; board < old_boards.size(); ++board) {
      const size_t from = user * record_size + static_cast<size_t>(old_boards[board] - 1) * width;
      std::copy_n(
          old_records.begin() + static_cast<std::ptrdiff_t>(from), width,
          expected.begin() + static_cast<std::ptrdiff_t>(user * record_size + board * width));
    }
  }
  expected.resize(moved.size(), kGuard);
  EXPECT_EQ(moved, expected);
}

struct MapCase {
  const char* label;
  std::vector<int> old_boards;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.label; }

class UserRecordMovesTest : public ::testing::TestWithParam<MapCase> {};

// Both tables, through the portable moves and, where the processor has them, through the byte
// permutes: the same bytes, the ones the map gives.
TEST_P(UserRecordMovesTest, PermutesAndPortableMovesWriteTheSameRecords) {
  const MapCase& c = GetParam();
  const AreaTables tables = MapOf(c.old_boards);
  const std::vector<uint8_t> flags = RandomBytes(kUsers * CombinedRecord::kSize, 1);
  const std::vector<uint8_t> pointers = RandomBytes(kUsers * LastReadRecord::kSize, 2);

  const std::vector<uint8_t> portable_flags =
      Converted(RebuiltFlags(tables, MovePath::kPortable), flags, CombinedRecord::kSize);
  const std::vector<uint8_t> portable_pointers =
      Converted(TranslatedPointers(tables, MovePath::kPortable), pointers, LastReadRecord::kSize);
  ExpectMoved(flags, portable_flags, c.old_boards, 1);
  ExpectMoved(pointers, portable_pointers, c.old_boards, 2);

#ifdef BRDSHUFL_BYTE_PERMUTES
  if (!host::ProcessorRunsAvx512Vbmi()) GTEST_SKIP() << "the processor has no byte permutes";
  EXPECT_EQ(Converted(RebuiltFlags(tables), flags, CombinedRecord::kSize), portable_flags);
  EXPECT_EQ(Converted(TranslatedPointers(tables), pointers, LastReadRecord::kSize),
            portable_pointers);
#else
  GTEST_SKIP() << "this build has no byte permutes";
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Maps, UserRecordMovesTest,
    ::testing::Values(
        // A quarter of the areas gone, the rest in their order: the shape of a compress.
        MapCase{"OrderKeptWithGaps", Without([](int board) { return board * 7 % 11 < 3; })},
        // Gaps at the edges of the permutes' halves and vectors.
        MapCase{"OrderKeptWithGapsAtTheEdges", Without([](int board) {
                  return board == 1 || board == 32 || board == 33 || board == 64 || board == 65 ||
                         board == 128 || board == 129 || board == 200;
                })},
        MapCase{"FullReorder", Shuffled(kBoards, 3)},
        MapCase{"Reversed",
                [] {
                  std::vector<int> boards = AllBoards();
                  std::reverse(boards.begin(), boards.end());
                  return boards;
                }()},
        MapCase{"ReorderedWithBoardsThatTakeNoArea", Shuffled(120, 4)},
        MapCase{"SingleArea", {137}}, MapCase{"SingleAreaInTheLastBoard", {200}},
        MapCase{"AllInPlace", AllBoards()}, MapCase{"NoArea", {}},
        MapCase{"AreaListedTwice", {2, 1, 2, 200, 200}}),
    [](const auto& param_info) { return param_info.param.label; });

}  // namespace
}  // namespace brdshufl
