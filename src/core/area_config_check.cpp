/*
 * Turns the defects of a loaded configuration into findings, first those of the file as a whole,
 * then those of each board in ascending order. The table supplies the record count and the names,
 * while the open file is needed to detect a cut-short last record. One board can yield several
 * findings.
 */
#include "core/area_config_check.h"

#include <map>
#include <string>
#include <string_view>

namespace brdshufl {
namespace {

constexpr std::string_view kFile = "MSGCFG.DAT";

void CheckRecordCount(const AreaNameTable& config, Findings& findings) {
  const std::string count = std::to_string(config.size());
  if (config.size() < static_cast<size_t>(kBoardSlots)) {
    findings.Add(std::string(kFile), {},
                 "Holds " + count + " Records, Not 200: An Import Needs All 200 Slots");
  } else if (config.size() > static_cast<size_t>(kBoardSlots)) {
    findings.Add(std::string(kFile), {},
                 "Holds " + count + " Records, More Than The 200 Areas BRDSHUFL Can Rearrange");
  }
}

}  // namespace

void CheckAreaConfig(host::RecordFile& file, const AreaNameTable& config, Findings& findings) {
  CheckRecordCount(config, findings);
  CheckWholeRecords(file, kFile, findings);
  // The keys are views into the records of `config`, so the table must stay unchanged while the
  // map is in use.
  std::map<std::string_view, size_t> first_board;
  for (size_t i = 0; i < config.size() && i < static_cast<size_t>(kBoardSlots); ++i) {
    const AreaConfigRecord& record = config.record(i);
    if (record.IsEmpty()) continue;
    const std::string board = "Board " + std::to_string(i + 1);
    if (record.NameBreaksListLine()) {
      findings.Add(std::string(kFile), board,
                   "Its Name Holds A Line Feed Or Ctrl-Z: The Export Would Refuse It");
    }
    if (record.NameTooLongToFind()) {
      findings.Add(std::string(kFile), board,
                   "Its Name Is " + std::to_string(record.NameLength()) +
                       " Characters Long: The Import Finds Areas By The First 66 And Would "
                       "Never Find It");
    }
    // The whole stored name is the key, so two 70-character names differing at character 68 are no
    // duplicates. emplace keeps the existing entry, so later holders all report the first board.
    const auto [earlier, inserted] = first_board.emplace(record.StoredName(), i + 1);
    if (!inserted) {
      findings.Add(std::string(kFile), board,
                   "Its Name " + Quoted(record.Name()) + " Is Also The Name Of Board " +
                       std::to_string(earlier->second));
    }
  }
}

}  // namespace brdshufl
