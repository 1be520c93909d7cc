#include "msgbase/progress_counter.h"

#include <gtest/gtest.h>

#include <string>

#include "host/capture_screen.h"
#include "host/keyboard.h"

namespace brdshufl {
namespace {

using std::chrono::milliseconds;

class ProgressCounterTest : public ::testing::Test {
 protected:
  host::MonotonicClock Clock() {
    return [this] { return now_; };
  }

  host::MonotonicTime now_{milliseconds(5000)};
  host::CaptureScreen screen_;
  host::ScriptedKeyboard keyboard_{""};
  Console console_{screen_, keyboard_};
};

TEST_F(ProgressCounterTest, DrawsTheFirstValueAtOnceAndTheLastInTheEnd) {
  ProgressCounter counter(console_, 20, 17, Clock());
  for (long value = 1; value <= 1000; ++value) counter.Update(value);
  EXPECT_EQ(screen_.transcript(), "1");
  counter.Finish();

  EXPECT_EQ(screen_.transcript(), "11000");
  EXPECT_EQ(screen_.RowText(17), std::string(19, ' ') + "1000");
  EXPECT_EQ(screen_.row(), 17);
}

// 1 ms between values, the clock looked at for every kValuesPerLook-th: a redraw each time it is
// (at least 33 ms apart), then the last.
TEST_F(ProgressCounterTest, RedrawsAtMostAboutThirtyTimesASecond) {
  constexpr long kEvery = ProgressCounter::kValuesPerLook;
  static_assert(kEvery >= 33, "the looks are at least 33 ms apart");
  const long last = 6 * kEvery + 4;
  {
    ProgressCounter counter(console_, 28, 18, Clock());
    for (long value = 1; value <= last; ++value) {
      counter.Update(value);
      now_ += milliseconds(1);
    }
    counter.Finish();
  }
  std::string expected;
  for (long value = 1; value <= 6 * kEvery + 1; value += kEvery) expected += std::to_string(value);
  EXPECT_EQ(screen_.transcript(), expected + std::to_string(last));
  EXPECT_EQ(screen_.RowText(18), std::string(27, ' ') + std::to_string(last));
}

TEST_F(ProgressCounterTest, LastValueAlreadyShownIsNotDrawnAgain) {
  ProgressCounter counter(console_, 1, 3, Clock());
  counter.Update(1);
  now_ += milliseconds(40);
  counter.Update(2);
  counter.Finish();
  counter.Finish();
  EXPECT_EQ(screen_.transcript(), "12");
}

// A pass that ends by a failure unwinds past Finish: the counter still shows where it stopped.
TEST_F(ProgressCounterTest, DroppedCounterShowsItsLastValue) {
  {
    ProgressCounter counter(console_, 20, 14, Clock());
    counter.Update(1);
    counter.Update(2);
    counter.Update(3);
  }
  EXPECT_EQ(screen_.transcript(), "13");
  EXPECT_EQ(screen_.RowText(14), std::string(19, ' ') + "3");
}

TEST_F(ProgressCounterTest, CounterNeverUpdatedDrawsNothing) {
  { ProgressCounter counter(console_, 20, 17, Clock()); }
  EXPECT_EQ(screen_.transcript(), "");
  EXPECT_EQ(screen_.row(), 1);
}

}  // namespace
}  // namespace brdshufl
