// MsgHeaderRecord: one 187-byte record of MSGHDR.BBS, the header of one message. Four fields
// are interpreted; every other byte is carried through unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brdshufl {

// True when bit `bit` (0 = least significant) of `value` is set.
inline bool TestBit(uint8_t value, int bit) { return ((value >> bit) & 1) != 0; }

struct MsgHeaderRecord {
  static constexpr size_t kSize = 187;
  static constexpr size_t kNumberOffset = 0;
  static constexpr size_t kAttributesOffset = 24;
  static constexpr size_t kBoardOffset = 26;
  static constexpr size_t kRecipientOffset = 42;
  static constexpr size_t kRecipientCapacity = 35;
  static constexpr int kDeletedBit = 0;
  static constexpr int kReceivedBit = 4;

  std::array<uint8_t, kSize> Bytes{};

  int16_t Number() const;
  uint8_t Attributes() const { return Bytes[kAttributesOffset]; }
  uint8_t Board() const { return Bytes[kBoardOffset]; }
  // The addressee: at most its first 35 characters.
  std::string Recipient() const;
  bool IsDeleted() const { return TestBit(Attributes(), kDeletedBit); }
  bool IsReceived() const { return TestBit(Attributes(), kReceivedBit); }

  void SetNumber(int16_t number);
  void SetAttributes(uint8_t attributes) { Bytes[kAttributesOffset] = attributes; }
  void SetBoard(uint8_t board) { Bytes[kBoardOffset] = board; }
  void SetRecipient(std::string_view recipient);
};

}  // namespace brdshufl
