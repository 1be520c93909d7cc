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

// One record of the work file COMBINED.TMP: a user's flags, each stored with the board it
// belongs to. Entry j (at offset 3 * (j - 1)) holds Board, 16 bits, then Flag, one byte.
struct CombinedWorkRecord {
  static constexpr size_t kSize = 600;
  static constexpr size_t kEntrySize = 3;
  std::array<uint8_t, kSize> Bytes{};

  int16_t Board(int entry) const { return util::GetI16(Bytes, Offset(entry)); }
  uint8_t Flag(int entry) const { return util::GetU8(Bytes, Offset(entry) + 2); }
  void SetEntry(int entry, int16_t board, uint8_t flag) {
    util::PutI16(Bytes, Offset(entry), board);
    SetFlag(entry, flag);
  }
  void SetFlag(int entry, uint8_t flag) { util::PutU8(Bytes, Offset(entry) + 2, flag); }

 private:
  static size_t Offset(int entry) { return kEntrySize * static_cast<size_t>(entry - 1); }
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
