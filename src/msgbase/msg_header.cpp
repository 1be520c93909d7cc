#include "msgbase/msg_header.h"

#include "util/le_bytes.h"

namespace brdshufl {

int16_t MsgHeaderRecord::Number() const { return util::GetI16(Bytes, kNumberOffset); }

std::string MsgHeaderRecord::Recipient() const {
  return std::string(util::GetPascalString(Bytes, kRecipientOffset, kRecipientCapacity));
}

void MsgHeaderRecord::SetNumber(int16_t number) { util::PutI16(Bytes, kNumberOffset, number); }

void MsgHeaderRecord::SetRecipient(std::string_view recipient) {
  util::PutPascalString(Bytes, kRecipientOffset, kRecipientCapacity, recipient);
}

}  // namespace brdshufl
