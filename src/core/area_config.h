// AreaConfigRecord, the 148-byte record of MSGCFG.DAT (and of its copies MSGCFG.TMP and
// MSGCFG.OLD), and the lookup of areas by name in such a file: the import looks the names of
// MSGCFG.IDX up in the MSGCFG.TMP snapshot, and the AREAS.BBS reindex looks names up in the
// rebuilt MSGCFG.DAT. Record i (from 0) is board i + 1.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/record_file.h"

namespace brdshufl {

inline constexpr int kBoardSlots = 200;
inline constexpr size_t kAreaNameCapacity = 66;  // the longest name the program handles

struct AreaConfigRecord {
  static constexpr size_t kSize = 148;

  // The whole record. Only the name at its start is read; the rest is QuickBBS's own settings
  // for the area, carried through unchanged.
  std::array<uint8_t, kSize> Bytes{};

  // The name length as stored; 0 means the slot holds no area.
  uint8_t NameLength() const { return Bytes[0]; }
  bool IsEmpty() const { return NameLength() == 0; }
  // The name as the program takes it: its first 66 characters at most.
  std::string Name() const;
  // Every character the record holds for its name; a length byte beyond the record is taken
  // as reaching its end.
  std::string_view StoredName() const;
  // True when the whole stored name has exactly the bytes of `name` (letter case and blanks
  // count). A stored name longer than 66 characters equals no name the program handles.
  bool NameEquals(std::string_view name) const;
  // True when the name as the program takes it holds a line feed or a Ctrl-Z: the export
  // cannot write it as a line of MSGCFG.IDX.
  bool NameBreaksListLine() const;
  // True when the stored name is longer than the 66 characters the import looks names up by:
  // the import would never find the area again.
  bool NameTooLongToFind() const { return NameLength() > kAreaNameCapacity; }
  // Empties the name; the other bytes stay.
  void ClearName() { Bytes[0] = 0; }
  // Stores `name` (for building installations); the other bytes stay.
  void SetName(std::string_view name);
};

// Reads record `index` of `file`, a file of AreaConfigRecords. Throws RunError.
AreaConfigRecord ReadAreaRecord(host::RecordFile& file, uint64_t index);

// The records of a file of AreaConfigRecords, read in one pass, to look areas up by name.
class AreaNameTable {
 public:
  // Reads every whole record of `file`. Throws RunError.
  static AreaNameTable Load(host::RecordFile& file);
  // The records `records`, as a file at `path` would hold them.
  static AreaNameTable Of(std::vector<AreaConfigRecord> records, std::string path);

  size_t size() const { return records_.size(); }
  const AreaConfigRecord& record(size_t index) const { return records_[index]; }

  // The 0-based index of the first record whose name equals `name` (AreaConfigRecord::
  // NameEquals), or -1 when none does; the earliest match wins, and an empty name finds the
  // first empty slot. A file without records fails as the first read of a scan would
  // (RunError 100).
  int16_t Find(std::string_view name) const;

 private:
  std::vector<AreaConfigRecord> records_;
  std::string path_;
};

// Which boards of a configuration hold an area: board b (1 to 200) when the configuration has
// its record and the record a name.
class BoardsInUse {
 public:
  // No board.
  BoardsInUse() = default;
  // The boards of `config`, the records of MSGCFG.DAT.
  explicit BoardsInUse(const AreaNameTable& config);

  bool Holds(int64_t board) const {
    return board >= 1 && board <= kBoardSlots && in_use_[static_cast<size_t>(board)];
  }
  // The whole records of the configuration, boards or not.
  uint64_t records() const { return records_; }
  // Why `board`, which Holds() denies, is no area in use, to follow "Board N" or "Which":
  // "Holds No Area", or why it is no board of the configuration at all.
  std::string UnusedReason(int64_t board) const;

 private:
  std::bitset<kBoardSlots + 1> in_use_;
  uint64_t records_ = 0;
};

}  // namespace brdshufl
