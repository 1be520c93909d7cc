/*
 * Formats the lines of a preview and measures files for a plan.
 */
#include "core/step_plan.h"

#include <optional>

#include "host/disk.h"
#include "host/path.h"

namespace brdshufl {

std::string PlanLine(std::string_view name, const std::string& text) {
  constexpr size_t kNameWidth = 12;
  std::string line(name);
  // Only pads: a name longer than 12 characters is kept whole and pushes its colon to the right.
  if (line.size() < kNameWidth) line.resize(kNameWidth, ' ');
  return line + " : " + text;
}

uint64_t SizeOrZero(const host::HostPath& path) {
  const host::ResolvedPath resolved = host::ResolvePath(path, "open");
  if (resolved.Error != 0) return 0;
  const std::optional<host::EntryInfo> info = host::Inspect(resolved.Path);
  return info ? info->Size : 0;
}

}  // namespace brdshufl
