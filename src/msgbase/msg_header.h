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
  // The text in MSGTXT.BBS: the number of its first block (from 0) and the count of its
  // blocks, 16-bit words.
  static constexpr size_t kFirstTextBlockOffset = 8;
  static constexpr size_t kTextBlockCountOffset = 10;
  static constexpr int kDeletedBit = 0;
  static constexpr int kReceivedBit = 4;

  std::array<uint8_t, kSize> Bytes{};

  int16_t Number() const;
  uint8_t Attributes() const { return Bytes[kAttributesOffset]; }
  uint8_t Board() const { return Bytes[kBoardOffset]; }
  // The addressee: at most its first 35 characters.
  std::string Recipient() const;
  uint16_t FirstTextBlock() const;
  uint16_t TextBlockCount() const;
  bool IsDeleted() const { return TestBit(Attributes(), kDeletedBit); }
  bool IsReceived() const { return TestBit(Attributes(), kReceivedBit); }

  void SetNumber(int16_t number);
  void SetAttributes(uint8_t attributes) { Bytes[kAttributesOffset] = attributes; }
  void SetBoard(uint8_t board) { Bytes[kBoardOffset] = board; }
  void SetRecipient(std::string_view recipient);
  void SetTextBlocks(uint16_t first, uint16_t count);
};

// MSGTXT.BBS is made of blocks of this size: a length byte and 255 bytes of text.
inline constexpr size_t kMsgTextBlockSize = 256;

}  // namespace brdshufl
