// Message headers made up for the tests of the message base.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/msg_header.h"

namespace brdshufl {

// A header whose bytes follow a pattern of `seed`, so that a stray write shows, with the four
// fields the program reads set as given.
inline MsgHeaderRecord SampleHeader(int16_t number, uint8_t board, uint8_t attributes = 0,
                                    std::string_view recipient = "All", int seed = 0) {
  MsgHeaderRecord header;
  for (size_t i = 0; i < MsgHeaderRecord::kSize; ++i) {
    header.bytes[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(seed) * 13 + 3);
  }
  header.SetNumber(number);
  header.SetBoard(board);
  header.SetAttributes(attributes);
  header.SetRecipient(recipient);
  return header;
}

// The bytes of an MSGHDR.BBS that holds `headers`.
inline std::string HeaderFileBytes(const std::vector<MsgHeaderRecord>& headers) {
  std::string bytes;
  for (const MsgHeaderRecord& header : headers)
    bytes.append(header.bytes.begin(), header.bytes.end());
  return bytes;
}

}  // namespace brdshufl
