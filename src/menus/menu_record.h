// MenuRecord: one 167-byte command record of a menu file (*.MNU). The command type and its
// optional data are interpreted; every other byte is carried through unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/le_bytes.h"

namespace brdshufl {

struct MenuRecord {
  static constexpr size_t kSize = 167;
  static constexpr size_t kMenuTypeOffset = 0;
  static constexpr size_t kOptionalDataOffset = 84;
  static constexpr size_t kOptionalDataCapacity = 80;

  std::array<uint8_t, kSize> Bytes{};

  uint8_t MenuType() const { return Bytes[kMenuTypeOffset]; }
  std::string_view OptionalData() const {
    return util::GetPascalString(Bytes, kOptionalDataOffset, kOptionalDataCapacity);
  }
  void SetMenuType(uint8_t type) { Bytes[kMenuTypeOffset] = type; }
  // Stores `data`, cut to 80 characters; the bytes of the field past it keep their values.
  void SetOptionalData(std::string_view data) {
    util::PutPascalString(Bytes, kOptionalDataOffset, kOptionalDataCapacity, data);
  }
};

}  // namespace brdshufl
