// The per-user tables: one record per user in COMBINED.BBS (a flag byte per board) and in
// LASTREAD.BBS (a last-read message number per board). Both are copied, never interpreted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "util/le_bytes.h"

namespace brdshufl {

// Byte j - 1 is the user's combined-area flag for board j.
struct CombinedRecord {
  static constexpr size_t kSize = 200;
  std::array<uint8_t, kSize> Bytes{};

  uint8_t Flag(int board) const { return Bytes[static_cast<size_t>(board - 1)]; }
  void SetFlag(int board, uint8_t flag) { Bytes[static_cast<size_t>(board - 1)] = flag; }
};

// Value j (at offset 2 * (j - 1)) is the user's last-read message number in board j.
struct LastReadRecord {
  static constexpr size_t kSize = 400;
  std::array<uint8_t, kSize> Bytes{};

  int16_t Pointer(int board) const {
    return util::GetI16(Bytes, 2 * static_cast<size_t>(board - 1));
  }
  void SetPointer(int board, int16_t value) {
    util::PutI16(Bytes, 2 * static_cast<size_t>(board - 1), value);
  }
};

}  // namespace brdshufl
