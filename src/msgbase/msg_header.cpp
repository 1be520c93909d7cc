/*
 * Converts the number, recipient and text-block fields of a header to and from the raw record
 * bytes, which are the only copy of them, so a set value is in place as soon as the setter
 * returns.
 */
#include "msgbase/msg_header.h"

#include "util/le_bytes.h"

namespace brdshufl {

int16_t MsgHeaderRecord::Number() const { return util::GetI16(Bytes, kNumberOffset); }

std::string MsgHeaderRecord::Recipient() const {
  return std::string(util::GetPascalString(Bytes, kRecipientOffset, kRecipientCapacity));
}

// The word is read as signed and cast back, so block 40000, read as -25536, comes out as 40000
// again.
uint16_t MsgHeaderRecord::FirstTextBlock() const {
  return static_cast<uint16_t>(util::GetI16(Bytes, kFirstTextBlockOffset));
}

uint16_t MsgHeaderRecord::TextBlockCount() const {
  return static_cast<uint16_t>(util::GetI16(Bytes, kTextBlockCountOffset));
}

void MsgHeaderRecord::SetNumber(int16_t number) { util::PutI16(Bytes, kNumberOffset, number); }

void MsgHeaderRecord::SetRecipient(std::string_view recipient) {
  util::PutPascalString(Bytes, kRecipientOffset, kRecipientCapacity, recipient);
}

void MsgHeaderRecord::SetTextBlocks(uint16_t first, uint16_t count) {
  util::PutI16(Bytes, kFirstTextBlockOffset, static_cast<int16_t>(first));
  util::PutI16(Bytes, kTextBlockCountOffset, static_cast<int16_t>(count));
}

}  // namespace brdshufl
