/*
 * Gives typed access to single fields of the raw QUICKCFG.DAT record held in Bytes. Getters and
 * setters share the same offsets, so a value set can be read back, and bytes outside these fields
 * pass through untouched. The setters change only the memory copy.
 */
#include "core/system_config.h"

#include "util/le_bytes.h"

namespace brdshufl {

std::string SystemConfigRecord::MenuPath() const {
  return std::string(util::GetPascalString(Bytes, kMenuPathOffset, kPathCapacity));
}

std::string SystemConfigRecord::MsgBasePath() const {
  return std::string(util::GetPascalString(Bytes, kMsgBasePathOffset, kPathCapacity));
}

int16_t SystemConfigRecord::BoardRef16() const { return util::GetI16(Bytes, kBoardRef16Offset); }

// Returns the stored byte, not a bool, so the caller can tell 1 from other nonzero values.
uint8_t SystemConfigRecord::ExtendedLastRead() const {
  return util::GetU8(Bytes, kExtendedLastReadOffset);
}

uint8_t SystemConfigRecord::BoardRef8() const { return util::GetU8(Bytes, kBoardRef8Offset); }

void SystemConfigRecord::SetMenuPath(std::string_view path) {
  util::PutPascalString(Bytes, kMenuPathOffset, kPathCapacity, path);
}

void SystemConfigRecord::SetMsgBasePath(std::string_view path) {
  util::PutPascalString(Bytes, kMsgBasePathOffset, kPathCapacity, path);
}

// This field is a signed 16-bit number, while SetBoardRef8 takes an unsigned byte.
void SystemConfigRecord::SetBoardRef16(int16_t board) {
  util::PutI16(Bytes, kBoardRef16Offset, board);
}

void SystemConfigRecord::SetExtendedLastRead(uint8_t value) {
  util::PutU8(Bytes, kExtendedLastReadOffset, value);
}

void SystemConfigRecord::SetBoardRef8(uint8_t board) {
  util::PutU8(Bytes, kBoardRef8Offset, board);
}

}  // namespace brdshufl
