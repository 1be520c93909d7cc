#include "usertables/user_record_moves.h"

namespace brdshufl {

std::vector<ValueRun> Unwritten(const std::vector<ValueRun>& runs, size_t size) {
  std::vector<bool> written(size);
  for (const ValueRun& run : runs) {
    for (size_t at = run.To; at < run.To + run.Size; ++at) written[at] = true;
  }
  std::vector<ValueRun> spans;
  for (size_t at = 0; at < size; ++at) {
    if (written[at]) continue;
    if (!spans.empty() && spans.back().To + spans.back().Size == at) {
      ++spans.back().Size;
    } else {
      spans.push_back({at, 0, 1});
    }
  }
  return spans;
}

}  // namespace brdshufl
