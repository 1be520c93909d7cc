// A file of MSGCFG.DAT records: each record's name stays inside the record, and every lookup
// by name gives the first record of exactly that name, or -1, never an index outside the file;
// a file without a whole record fails as a read past its end.
#include <algorithm>
#include <string>

#include "core/area_config.h"
#include "host/dos_errors.h"
#include "host/record_file.h"
#include "support/check.h"
#include "support/scratch.h"
#include "targets/targets.h"

namespace brdshufl::fuzz {
namespace {

// Names are looked up for the first records only, to keep each input quick.
constexpr size_t kLookedUpRecords = 64;

void CheckRecord(const AreaConfigRecord& record) {
  const std::string_view stored = record.StoredName();
  const std::string name = record.Name();
  FUZZ_CHECK(stored.size() == std::min<size_t>(record.NameLength(), AreaConfigRecord::kSize - 1));
  FUZZ_CHECK(name == stored.substr(0, kAreaNameCapacity));
  FUZZ_CHECK(record.IsEmpty() == name.empty());
  // Only a name the program can hold whole equals the record's name.
  FUZZ_CHECK(record.NameEquals(name) == (record.NameLength() <= kAreaNameCapacity));

  AreaConfigRecord copy = record;
  copy.SetName(name);
  if (record.NameLength() <= kAreaNameCapacity) {
    FUZZ_CHECK(copy.Bytes == record.Bytes);
  } else {
    FUZZ_CHECK(copy.NameLength() == kAreaNameCapacity);
    FUZZ_CHECK(std::equal(copy.Bytes.begin() + 1, copy.Bytes.end(), record.Bytes.begin() + 1));
  }
  copy.ClearName();
  FUZZ_CHECK(copy.IsEmpty());
  FUZZ_CHECK(std::equal(copy.Bytes.begin() + 1, copy.Bytes.end(), record.Bytes.begin() + 1));
}

// The first record of `table` whose name equals `name`, or -1.
int16_t FirstEqual(const AreaNameTable& table, std::string_view name) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table.record(i).NameEquals(name)) return static_cast<int16_t>(i);
  }
  return -1;
}

void CheckLookup(const AreaNameTable& table, std::string_view name) {
  const int16_t found = table.Find(name);
  FUZZ_CHECK(found >= -1 && found < static_cast<int64_t>(table.size()));
  FUZZ_CHECK(found == FirstEqual(table, name));
}

}  // namespace

void FuzzAreaRecord(Input input) {
  static const std::string dir = ScratchDir("area_record");
  const host::HostPath path{dir + "/MSGCFG.DAT", 0};
  WriteBytes(path.Text, AsText(input));

  auto file = host::RecordFile::Open(path, AreaConfigRecord::kSize);
  FUZZ_CHECK(file.Count() == input.size() / AreaConfigRecord::kSize);
  const AreaNameTable table = AreaNameTable::Load(file);
  FUZZ_CHECK(table.size() == file.Count());
  try {
    ReadAreaRecord(file, file.Count());
    FUZZ_FAIL("a record past the last whole one was read");
  } catch (const RunError& error) {
    FUZZ_CHECK(error.code() == host::kReadPastEnd);
  }
  file.Close();

  if (table.size() == 0) {
    try {
      table.Find("");
      FUZZ_FAIL("a lookup in a file without records found an answer");
    } catch (const RunError& error) {
      FUZZ_CHECK(error.code() == host::kReadPastEnd);
    }
    return;
  }
  for (size_t i = 0; i < table.size(); ++i) {
    const AreaConfigRecord& record = table.record(i);
    FUZZ_CHECK(
        std::equal(record.Bytes.begin(), record.Bytes.end(),
                   input.begin() + static_cast<std::ptrdiff_t>(i * AreaConfigRecord::kSize)));
    CheckRecord(record);
    if (i < kLookedUpRecords) {
      CheckLookup(table, record.Name());
      CheckLookup(table, record.StoredName());
    }
  }
  CheckLookup(table, "");
}

}  // namespace brdshufl::fuzz
