// What becomes of each user's record of COMBINED.BBS and LASTREAD.BBS when the areas take their
// new board numbers, laid out once from the board map for every user of a pass.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "core/area_map.h"
#include "host/processor.h"
#include "usertables/user_records.h"
#include "util/byte_permutes.h"

namespace brdshufl {

// The entries of the areas in use: entry k - 1 describes the area that becomes board k.
inline std::span<const AreaMapEntry> AreasInUse(const AreaTables& tables) {
  return std::span<const AreaMapEntry>(tables.AreaMap)
      .first(static_cast<size_t>(tables.BoardCount));
}

// Where a run of a user's values goes in the new record: `Size` bytes from offset `From` of the
// record as read to offset `To` of the new one.
struct ValueRun {
  size_t To = 0;
  size_t From = 0;
  size_t Size = 0;
};

// Copies `size` bytes in a few fixed-size moves, without a call: the runs are short.
inline void CopyRun(uint8_t* to, const uint8_t* from, size_t size) {
  if (size >= 8) {
    for (size_t i = 0; i + 8 <= size; i += 8) std::memcpy(to + i, from + i, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + size - 2, from + size - 2, 2);
  } else if (size == 1) {
    *to = *from;
  }
}

// The spans of a record of `size` bytes that none of `runs` writes (their From unused): the
// values of the boards that take none, to be cleared.
std::vector<ValueRun> Unwritten(const std::vector<ValueRun>& runs, size_t size);

// Which code converts the records: the processor's byte permutes where it has them, else the
// portable moves (kFastest), or the portable moves in any case (kPortable).
enum class MovePath { kFastest, kPortable };

// Each new board takes the old value of its area from the unchanged record as read, so moves
// never chain; boards past BoardCount hold no area, and their values are 0. Portably, the moves
// are runs of values that follow one another in both numberings (an import that keeps the
// order, as /C does, has few and long ones) or, when the runs are many and short, the old value
// of each new one; with the byte permutes, a record is a handful of vector permutes whatever
// the map.
template <typename Record, size_t Width>
class UserRecordMoves {
 public:
  static constexpr size_t kValues = Record::kSize / Width;
  static_assert(kValues * Width == Record::kSize);

  explicit UserRecordMoves(const AreaTables& tables, MovePath path = MovePath::kFastest) {
    from_.fill(kNone);
    for (const AreaMapEntry& entry : AreasInUse(tables)) {
      const auto to = static_cast<size_t>(entry.NewBoard - 1);
      const auto from = static_cast<size_t>(entry.OldBoard - 1);
      assert(to < kValues && from < kValues);
      if (to >= kValues || from >= kValues) continue;
      from_[to] = static_cast<uint16_t>(from);
      if (!runs_.empty() && runs_.back().To + runs_.back().Size == to * Width &&
          runs_.back().From + runs_.back().Size == from * Width) {
        runs_.back().Size += Width;
      } else {
        runs_.push_back({to * Width, from * Width, Width});
      }
    }
    // Past about a run for every three values, taking each value on its own is faster.
    by_runs_ = runs_.size() * 3 <= kValues;
    cleared_ = Unwritten(runs_, Record::kSize);
#ifdef BRDSHUFL_BYTE_PERMUTES
    if (path == MovePath::kFastest && host::ProcessorRunsAvx512Vbmi()) {
      permutes_.emplace(ByteSources());
    }
#else
    static_cast<void>(path);
#endif
  }

  // Writes at `moved` the `records` new records (of Record::kSize bytes each) that as many
  // records at `old_values` become.
  void Convert(const uint8_t* old_values, uint8_t* moved, size_t records) const {
#ifdef BRDSHUFL_BYTE_PERMUTES
    if (permutes_) {
      permutes_->Convert(old_values, moved, records);
      return;
    }
#endif
    for (size_t i = 0; i < records; ++i) {
      ConvertPortably(old_values + i * Record::kSize, moved + i * Record::kSize);
    }
  }

  Record operator()(const Record& old_values) const {
    Record moved;
    Convert(old_values.Bytes.data(), moved.Bytes.data(), 1);
    return moved;
  }

 private:
  static constexpr auto kNone = static_cast<uint16_t>(kValues);

  void ConvertPortably(const uint8_t* old_values, uint8_t* moved) const {
    if (by_runs_) {
      for (const ValueRun& span : cleared_) std::memset(moved + span.To, 0, span.Size);
      for (const ValueRun& run : runs_) CopyRun(moved + run.To, old_values + run.From, run.Size);
      return;
    }
    // The record as read, followed by one value of 0 for the boards that take none.
    std::array<uint8_t, Record::kSize + Width> from{};
    std::memcpy(from.data(), old_values, Record::kSize);
    for (size_t value = 0; value < kValues; ++value) {
      std::memcpy(moved + value * Width, from.data() + from_[value] * size_t{Width}, Width);
    }
  }

#ifdef BRDSHUFL_BYTE_PERMUTES
  // By byte of the new record, the byte of the record as read it takes.
  std::array<uint16_t, Record::kSize> ByteSources() const {
    std::array<uint16_t, Record::kSize> sources{};
    for (size_t value = 0; value < kValues; ++value) {
      for (size_t byte = 0; byte < Width; ++byte) {
        sources[value * Width + byte] = from_[value] == kNone
                                            ? util::BytePermutes::kNoSource
                                            : static_cast<uint16_t>(from_[value] * Width + byte);
      }
    }
    return sources;
  }

  std::optional<util::BytePermutes> permutes_;
#endif
  std::array<uint16_t, kValues> from_{};  // by new value: the index of its old one, or kNone
  std::vector<ValueRun> runs_;
  std::vector<ValueRun> cleared_;  // the spans of the new record no run writes (From unused)
  bool by_runs_ = true;
};

using RebuiltFlags = UserRecordMoves<CombinedRecord, 1>;
using TranslatedPointers = UserRecordMoves<LastReadRecord, 2>;

}  // namespace brdshufl
