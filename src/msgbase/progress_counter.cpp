#include "msgbase/progress_counter.h"

#include <utility>

namespace brdshufl {

ProgressCounter::ProgressCounter(Console& console, int column, int row, host::MonotonicClock clock)
    : console_(console), column_(column), row_(row), clock_(std::move(clock)) {}

ProgressCounter::~ProgressCounter() { Finish(); }

void ProgressCounter::Look() {
  unlooked_ = 0;
  const host::MonotonicTime now = clock_();
  if (drawn_ && now - drawn_at_ < kRedrawInterval) return;
  drawn_at_ = now;
  drawn_ = true;
  Draw();
}

void ProgressCounter::Finish() {
  if (pending_) Draw();
}

void ProgressCounter::Draw() {
  console_.MoveTo(column_, row_);
  console_.WriteNumber(value_);
  pending_ = false;
}

}  // namespace brdshufl
