// What an import step will change, worked out by the step's own rules before anything is
// changed: the import makes its undo material of the files, the preview shows the lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/changed_file.h"
#include "host/path.h"

namespace brdshufl {

struct StepPlan {
  ChangedFiles Files;  // exactly the files the step's run changes
  // The preview's lines: "NAME : what changes" (PlanLine), then any details.
  std::vector<std::string> Lines;
};

// A preview line "NAME : text", the names lined up.
std::string PlanLine(std::string_view name, const std::string& text);

// The bytes of `count` records of `record_size` bytes.
inline uint64_t RecordsOf(uint64_t count, size_t record_size) { return count * record_size; }

// The size of the existing file `path`, 0 when it cannot be told.
uint64_t SizeOrZero(const host::HostPath& path);

}  // namespace brdshufl
