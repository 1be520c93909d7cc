// SystemConfigRecord: the one 2084-byte record of QUICKCFG.DAT. Five fields are interpreted;
// every other byte is carried through unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brdshufl {

struct SystemConfigRecord {
  static constexpr size_t kSize = 2084;
  static constexpr size_t kMenuPathOffset = 554;
  static constexpr size_t kMsgBasePathOffset = 822;
  static constexpr size_t kPathCapacity = 66;
  static constexpr size_t kBoardRef16Offset = 1421;
  static constexpr size_t kExtendedLastReadOffset = 1529;
  static constexpr size_t kBoardRef8Offset = 1684;

  std::array<uint8_t, kSize> Bytes{};

  // Directory of the menu files, with its trailing backslash.
  std::string MenuPath() const;
  // Directory of the message-base files, with its trailing backslash; empty when the message
  // base lies in the QuickBBS directory.
  std::string MsgBasePath() const;
  // The two board numbers QUICKCFG.DAT stores, named by their width: BoardRef16 is the netmail
  // board (16 bits), BoardRef8 the board of forgotten-password messages (one byte).
  int16_t BoardRef16() const;
  // Extended last-read pointers are on when this is exactly 1.
  uint8_t ExtendedLastRead() const;
  uint8_t BoardRef8() const;

  void SetMenuPath(std::string_view path);
  void SetMsgBasePath(std::string_view path);
  void SetBoardRef16(int16_t board);
  void SetExtendedLastRead(uint8_t value);
  void SetBoardRef8(uint8_t board);
};

}  // namespace brdshufl
