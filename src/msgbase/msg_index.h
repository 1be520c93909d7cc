// The three index files QuickBBS keeps beside MSGHDR.BBS, each built from the headers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/le_bytes.h"

namespace brdshufl {

// One record of MSGIDX.BBS: the number (-1 for a deleted message) and board of one header.
struct MsgIndexRecord {
  static constexpr size_t kSize = 3;
  std::array<uint8_t, kSize> Bytes{};

  int16_t Number() const { return util::GetI16(Bytes, 0); }
  uint8_t Board() const { return Bytes[2]; }
  void SetNumber(int16_t number) { util::PutI16(Bytes, 0, number); }
  void SetBoard(uint8_t board) { Bytes[2] = board; }
};

// One record of MSGTOIDX.BBS: the addressee of one header, or "* Received *" / "* Deleted *".
struct MsgToIndexRecord {
  static constexpr size_t kSize = 36;
  static constexpr size_t kCapacity = 35;
  std::array<uint8_t, kSize> Bytes{};

  std::string_view Text() const { return util::GetPascalString(Bytes, 0, kCapacity); }
  void SetText(std::string_view text) { util::PutPascalString(Bytes, 0, kCapacity, text); }
};

// The LowestNumber of MSGINFO.BBS before any header counts, and not 32767, the largest message
// number: the summary the DOS program wrote, which the BBS has always read, says 32000 for a base
// numbered above it.
inline constexpr int kLowestMessageNumberStart = 32000;

// The one record of MSGINFO.BBS: a summary of the whole message base.
struct MsgInfoRecord {
  static constexpr size_t kSize = 406;
  static constexpr size_t kActivePerBoardOffset = 6;
  std::array<uint8_t, kSize> Bytes{};

  int16_t LowestNumber() const { return util::GetI16(Bytes, 0); }
  int16_t HighestNumber() const { return util::GetI16(Bytes, 2); }
  int16_t ActiveTotal() const { return util::GetI16(Bytes, 4); }
  // Board 1 to 200.
  int16_t ActivePerBoard(int board) const {
    return util::GetI16(Bytes, kActivePerBoardOffset + 2 * static_cast<size_t>(board - 1));
  }
  void SetLowestNumber(int16_t value) { util::PutI16(Bytes, 0, value); }
  void SetHighestNumber(int16_t value) { util::PutI16(Bytes, 2, value); }
  void SetActiveTotal(int16_t value) { util::PutI16(Bytes, 4, value); }
  void SetActivePerBoard(int board, int16_t value) {
    util::PutI16(Bytes, kActivePerBoardOffset + 2 * static_cast<size_t>(board - 1), value);
  }
};

}  // namespace brdshufl
