// The fuzz targets. Each takes one input as the program meets it in a file (a record, a line,
// a whole text file), drives the code that reads it the way the program does, and checks what
// must hold whatever the bytes (support/check.h). The libFuzzer programs (entry.cpp) and the
// replay test (replay_test.cpp) call the same functions; a target's name is the name of its
// source file, of its seed corpus fuzz/corpus/NAME and of its reproducers fuzz/regressions/NAME.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/directory_listing.h"

namespace brdshufl::fuzz {

using Input = std::span<const uint8_t>;

inline std::string_view AsText(Input input) {
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// The number-text conversion of the area list and the menus.
void FuzzNumberText(Input input);
// One AREAS.BBS line: its class and its reading as a numbered line.
void FuzzAreasLine(Input input);
// A whole AREAS.BBS through both passes of the reindex.
void FuzzAreasList(Input input);
// BRDSHUFL.NUM as the import reads it.
void FuzzBoardNumbers(Input input);
// MSGCFG.IDX as the operator left it, imported (/I) into a small installation.
void FuzzMsgCfgIdx(Input input);
// A file of MSGCFG.DAT records and the lookups of areas by name.
void FuzzAreaRecord(Input input);
// One MSGHDR.BBS record, and the index records made from the same bytes.
void FuzzMsgHeader(Input input);
// One menu record.
void FuzzMenuRecord(Input input);
// The rules for one menu record with the tables of an import.
void FuzzMenuRules(Input input);
// QUICKCFG.DAT, and the installation paths formed from its fields.
void FuzzSystemConfig(Input input);
// A small installation with one damaged file, compressed (/C).
void FuzzCompress(Input input);
// A small installation with one damaged file, checked (/V).
void FuzzVerify(Input input);

struct Target {
  std::string_view name;
  void (*run)(Input input);
};

inline constexpr Target kTargets[] = {
    {"number_text", FuzzNumberText}, {"areas_line", FuzzAreasLine},
    {"areas_list", FuzzAreasList},   {"board_numbers", FuzzBoardNumbers},
    {"msgcfg_idx", FuzzMsgCfgIdx},   {"area_record", FuzzAreaRecord},
    {"msg_header", FuzzMsgHeader},   {"menu_record", FuzzMenuRecord},
    {"menu_rules", FuzzMenuRules},   {"system_config", FuzzSystemConfig},
    {"compress", FuzzCompress},      {"verify", FuzzVerify},
};

// Runs `target` on one input as a run of the program meets it: with nothing kept of the
// directories an earlier input wrote, since the program keeps a directory's names for the
// length of a run.
inline void RunInput(const Target& target, Input input) {
  host::ForgetDirectories();
  target.run(input);
}

// The target called `name`, or nullptr.
inline const Target* FindTarget(std::string_view name) {
  for (const Target& target : kTargets) {
    if (target.name == name) return &target;
  }
  return nullptr;
}

}  // namespace brdshufl::fuzz
