// A number updated in place at a fixed screen position while a pass runs, such as the current
// message of a pass over MSGHDR.BBS.
#pragma once

#include <algorithm>
#include <chrono>

#include "core/console.h"
#include "host/clock.h"

namespace brdshufl {

// Drawing every value would flood a terminal with tens of thousands of updates, so a value is
// drawn only when the last drawing is at least kRedrawInterval old (the first one at once), and
// the last value is always drawn in the end. The clock is looked at for every kValuesPerLook-th
// value only: a pass gives millions of values a second, and each look costs a read of the clock.
// Values are expected to grow, so a new one covers the old one without clearing.
class ProgressCounter {
 public:
  static constexpr std::chrono::milliseconds kRedrawInterval{33};
  static constexpr int kValuesPerLook = 256;

  // A counter drawn at `column`, `row` of `console`, in the current colour.
  ProgressCounter(Console& console, int column, int row,
                  host::MonotonicClock clock = host::MonotonicNow);
  // Draws the last value given if the screen does not show it yet: a pass that ends by a
  // failure leaves the counter at the point it reached.
  ~ProgressCounter();
  ProgressCounter(const ProgressCounter&) = delete;
  ProgressCounter& operator=(const ProgressCounter&) = delete;

  // The counter now stands at `value`; drawn when a redraw is due. Inline: a pass calls it for
  // each record, and most calls only note the value.
  void Update(long value) {
    value_ = value;
    pending_ = true;
    if (drawn_ && ++unlooked_ < kValuesPerLook) return;
    Look();
  }
  // The counter stands at each value from the one after the last given up to `last` in turn,
  // as Update of each would leave the screen and the clock: the values between two looks at
  // the clock are noted at once rather than one by one.
  void CountTo(long last) {
    while (value_ < last) {
      if (drawn_) {
        // Update notes a value without a look while the count of unlooked values stays below
        // kValuesPerLook.
        const long quiet = std::min<long>(last - value_, kValuesPerLook - 1 - unlooked_);
        if (quiet > 0) {
          value_ += quiet;
          unlooked_ += static_cast<int>(quiet);
          pending_ = true;
          continue;
        }
      }
      Update(value_ + 1);
    }
  }
  // Draws the last value given if the screen does not show it yet.
  void Finish();

 private:
  // Looks at the clock and draws the value when a redraw is due.
  void Look();
  void Draw();

  Console& console_;
  int column_;
  int row_;
  host::MonotonicClock clock_;
  long value_ = 0;
  bool pending_ = false;  // value_ is not on the screen yet
  bool drawn_ = false;    // a value has been drawn, at drawn_at_
  int unlooked_ = 0;      // values given since the clock was last looked at
  host::MonotonicTime drawn_at_{};
};

}  // namespace brdshufl
