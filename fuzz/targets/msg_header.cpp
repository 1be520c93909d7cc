// One MSGHDR.BBS record, and the index records made of the same bytes: each field reads inside
// its record, and storing what was read changes no byte but a length beyond its field.
#include "msgbase/msg_header.h"

#include <algorithm>

#include "msgbase/msg_index.h"
#include "support/check.h"
#include "support/records.h"
#include "targets/targets.h"

namespace brdshufl::fuzz {
namespace {

void CheckHeader(const MsgHeaderRecord& header) {
  const std::string recipient = header.Recipient();
  // The length byte can hold up to 255, so the expected size is the smaller of it and the field's
  // capacity.
  FUZZ_CHECK(recipient.size() == std::min<size_t>(header.Bytes[MsgHeaderRecord::kRecipientOffset],
                                                  MsgHeaderRecord::kRecipientCapacity));
  // The two flags are separate bits: attributes of 0x11 must give both, 0x10 received alone.
  FUZZ_CHECK(header.IsDeleted() == ((header.Attributes() & 0x01) != 0));
  FUZZ_CHECK(header.IsReceived() == ((header.Attributes() & 0x10) != 0));

  MsgHeaderRecord copy = header;
  copy.SetNumber(header.Number());
  copy.SetAttributes(header.Attributes());
  copy.SetBoard(header.Board());
  // This comparison comes before the recipient is stored, because that store may lower an
  // oversized length byte and the records would then differ.
  FUZZ_CHECK(copy.Bytes == header.Bytes);
  copy.SetRecipient(recipient);
  FUZZ_CHECK(copy.Recipient() == recipient);
  CheckTextRestored(header, copy, MsgHeaderRecord::kRecipientOffset,
                    MsgHeaderRecord::kRecipientCapacity);
}

void CheckIndexes(Input input) {
  const auto index = RecordFrom<MsgIndexRecord>(input);
  MsgIndexRecord index_copy = index;
  index_copy.SetNumber(index.Number());
  index_copy.SetBoard(index.Board());
  FUZZ_CHECK(index_copy.Bytes == index.Bytes);

  const auto to_index = RecordFrom<MsgToIndexRecord>(input);
  MsgToIndexRecord to_copy = to_index;
  to_copy.SetText(to_index.Text());
  FUZZ_CHECK(to_copy.Text() == to_index.Text());
  // The text field starts at offset 0, so the record's first byte is its length and may change as
  // the recipient's does.
  CheckTextRestored(to_index, to_copy, 0, MsgToIndexRecord::kCapacity);

  const auto info = RecordFrom<MsgInfoRecord>(input);
  MsgInfoRecord info_copy = info;
  info_copy.SetLowestNumber(info.LowestNumber());
  info_copy.SetHighestNumber(info.HighestNumber());
  info_copy.SetActiveTotal(info.ActiveTotal());
  // Boards count from 1. If the getter and setter disagreed on a board's place, a count would land
  // in another slot, and the byte comparison below would fail wherever the two counts differ.
  for (int board = 1; board <= 200; ++board) {
    info_copy.SetActivePerBoard(board, info.ActivePerBoard(board));
  }
  FUZZ_CHECK(info_copy.Bytes == info.Bytes);
}

}  // namespace

void FuzzMsgHeader(Input input) {
  CheckHeader(RecordFrom<MsgHeaderRecord>(input));
  CheckIndexes(input);
}

}  // namespace brdshufl::fuzz
