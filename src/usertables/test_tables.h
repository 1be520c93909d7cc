// Test data for the user tables, shared by their unit and end-to-end tests: tables in which
// every value shows the user and the board it belongs to, and the tables a run makes of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "areas/area_config.h"
#include "usertables/user_records.h"

namespace brdshufl::test_tables {

// The values of user `user` for board `board` before a run; distinct and never 0.
inline uint8_t OldFlag(int user, int board) {
  return static_cast<uint8_t>(1 + (user * 37 + board) % 255);
}
inline int16_t OldPointer(int user, int board) { return static_cast<int16_t>(user * 1000 + board); }

// The bytes of a table of `users` users. Without `sources`, the table before the run; with
// it, after: new board k holds the value of old board sources[k - 1], the boards past
// sources->size() hold 0.
template <typename Record, typename SetValue>
std::string TableBytes(int users, const std::vector<int>* sources, SetValue set_value) {
  std::string bytes;
  for (int user = 1; user <= users; ++user) {
    Record record;
    for (int board = 1; board <= kBoardSlots; ++board) {
      if (sources == nullptr) {
        set_value(record, board, user, board);
      } else if (static_cast<size_t>(board) <= sources->size()) {
        set_value(record, board, user, (*sources)[static_cast<size_t>(board - 1)]);
      }
    }
    bytes.append(record.bytes.begin(), record.bytes.end());
  }
  return bytes;
}

inline std::string CombinedBytes(int users, const std::vector<int>* sources = nullptr) {
  return TableBytes<CombinedRecord>(users, sources,
                                    [](CombinedRecord& record, int board, int user, int old) {
                                      record.SetFlag(board, OldFlag(user, old));
                                    });
}

inline std::string LastReadBytes(int users, const std::vector<int>* sources = nullptr) {
  return TableBytes<LastReadRecord>(users, sources,
                                    [](LastReadRecord& record, int board, int user, int old) {
                                      record.SetPointer(board, OldPointer(user, old));
                                    });
}

}  // namespace brdshufl::test_tables
