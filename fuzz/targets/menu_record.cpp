// One menu record: its optional data reads inside the record, and storing what was read
// changes no byte but a length beyond the 80 characters of the field.
#include "menus/menu_record.h"

#include <string>

#include "support/check.h"
#include "support/records.h"
#include "targets/targets.h"

namespace brdshufl::fuzz {

void FuzzMenuRecord(Input input) {
  const auto record = RecordFrom<MenuRecord>(input);
  const std::string_view data = record.OptionalData();
  FUZZ_CHECK(data.size() == std::min<size_t>(record.Bytes[MenuRecord::kOptionalDataOffset],
                                             MenuRecord::kOptionalDataCapacity));
  FUZZ_CHECK(data.data() == reinterpret_cast<const char*>(record.Bytes.data()) +
                                MenuRecord::kOptionalDataOffset + 1);

  MenuRecord copy = record;
  copy.SetMenuType(record.MenuType());
  copy.SetOptionalData(std::string(data));
  FUZZ_CHECK(copy.OptionalData() == data);
  CheckTextRestored(record, copy, MenuRecord::kOptionalDataOffset,
                    MenuRecord::kOptionalDataCapacity);
}

}  // namespace brdshufl::fuzz
