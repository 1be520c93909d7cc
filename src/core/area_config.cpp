/*
 * Takes the area name out of a configuration record, stores one in it, and finds records by name.
 * Load reads a record file into a table through ReadAreaRecord, and Find scans that table.
 * BoardsInUse condenses the same table into one bit per board, numbered one above the record
 * index.
 */
#include "core/area_config.h"

#include <algorithm>

#include "host/dos_errors.h"
#include "host/run_end.h"
#include "util/dos_text.h"

namespace brdshufl {
std::string_view AreaConfigRecord::StoredName() const {
  // A length byte of 200 gives 147 characters here, so the view never leaves the record.
  const size_t length = std::min<size_t>(NameLength(), kSize - 1);
  return {reinterpret_cast<const char*>(Bytes.data() + 1), length};
}

std::string AreaConfigRecord::Name() const {
  return std::string(StoredName().substr(0, kAreaNameCapacity));
}

bool AreaConfigRecord::NameEquals(std::string_view name) const {
  // The raw length is compared too: a length byte of 200 yields a 147-character view, which must
  // not equal a 147-character name.
  return NameLength() == name.size() && StoredName() == name;
}

bool AreaConfigRecord::NameBreaksListLine() const {
  const std::string name = Name();
  return name.find('\n') != std::string::npos || name.find(util::kEndOfText) != std::string::npos;
}

void AreaConfigRecord::SetName(std::string_view name) {
  name = name.substr(0, kSize - 1);
  Bytes[0] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), Bytes.begin() + 1);
}

AreaConfigRecord ReadAreaRecord(host::RecordFile& file, uint64_t index) {
  AreaConfigRecord record;
  file.Read(index, record.Bytes);
  return record;
}

AreaNameTable AreaNameTable::Load(host::RecordFile& file) {
  AreaNameTable table;
  table.path_ = file.path().Text;
  const uint64_t count = file.Count();
  table.records_.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) table.records_.push_back(ReadAreaRecord(file, i));
  return table;
}

AreaNameTable AreaNameTable::Of(std::vector<AreaConfigRecord> records, std::string path) {
  AreaNameTable table;
  table.records_ = std::move(records);
  table.path_ = std::move(path);
  return table;
}

int16_t AreaNameTable::Find(std::string_view name) const {
  // A table without records throws; -1 is kept for a name that is absent.
  if (records_.empty()) throw RunError(host::kReadPastEnd, "read " + path_);
  // The bound keeps the index within the int16_t returned.
  for (size_t i = 0; i < records_.size() && i <= INT16_MAX; ++i) {
    if (records_[i].NameEquals(name)) return static_cast<int16_t>(i);
  }
  return -1;
}

BoardsInUse::BoardsInUse(const AreaNameTable& config) : records_(config.size()) {
  for (size_t i = 0; i < config.size() && i < kBoardSlots; ++i) {
    in_use_[i + 1] = !config.record(i).IsEmpty();
  }
}

std::string BoardsInUse::UnusedReason(int64_t board) const {
  // Tested first, so the cast below sees only positive numbers.
  if (board < 1 || board > kBoardSlots) return "Is None Of The 200 Boards";
  if (static_cast<uint64_t>(board) > records_) {
    return "Lies Past The " + std::to_string(records_) + " Records Of MSGCFG.DAT";
  }
  return "Holds No Area";
}

}  // namespace brdshufl
