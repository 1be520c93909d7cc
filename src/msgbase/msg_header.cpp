#include "msgbase/msg_header.h"

#include "util/le_bytes.h"

namespace brdshufl {

int16_t MsgHeaderRecord::Number() const { return util::GetI16(bytes, kNumberOffset); }

std::string MsgHeaderRecord::Recipient() const {
  return std::string(util::GetPascalString(bytes, kRecipientOffset, kRecipientCapacity));
}

void MsgHeaderRecord::SetNumber(int16_t number) { util::PutI16(bytes, kNumberOffset, number); }

void MsgHeaderRecord::SetRecipient(std::string_view recipient) {
  util::PutPascalString(bytes, kRecipientOffset, kRecipientCapacity, recipient);
}

}  // namespace brdshufl
