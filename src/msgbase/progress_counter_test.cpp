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
    // The lambda reads the fixture's now_ at each call, so advancing now_ moves the time of a
    // counter already built.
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
  // The clock stands still, so 2 to 1000 all fall within the interval of the first drawing.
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

// CountTo leaves the screen and the looks at the clock as Update of each value would, from a
// fresh counter or one part-way between two looks, with the clock moving at each look.
TEST_F(ProgressCounterTest, CountToIsUpdateOfEachValue) {
  constexpr long kEvery = ProgressCounter::kValuesPerLook;
  struct Case {
    long Before;  // values given by Update first
    long Last;
    milliseconds Step;  // the clock's move at each look
  };
  const Case cases[] = {
      {0, 0, milliseconds(1)},
      {0, 1, milliseconds(1)},
      {0, kEvery - 1, milliseconds(40)},
      {0, 40 * kEvery + 3, milliseconds(5)},
      {1, 2, milliseconds(40)},
      {kEvery + 7, 9 * kEvery, milliseconds(17)},
      {3 * kEvery, 3 * kEvery, milliseconds(40)},
  };
  for (const Case& c : cases) {
    std::string transcripts[2];
    int looks[2] = {0, 0};
    for (int way = 0; way < 2; ++way) {
      host::CaptureScreen screen;
      Console console(screen, keyboard_);
      host::MonotonicTime now{milliseconds(5000)};
      int& count = looks[way];
      {
        ProgressCounter counter(console, 28, 18, [&] {
          ++count;
          return now += c.Step;
        });
        for (long value = 1; value <= c.Before; ++value) counter.Update(value);
        if (way == 0) {
          for (long value = c.Before + 1; value <= c.Last; ++value) counter.Update(value);
        } else {
          counter.CountTo(c.Last);
        }
        counter.Finish();
      }
      transcripts[way] = screen.transcript();
    }
    EXPECT_EQ(transcripts[1], transcripts[0]) << c.Before << " to " << c.Last;
    EXPECT_EQ(looks[1], looks[0]) << c.Before << " to " << c.Last;
  }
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
  // Update drew the 1 and skipped 2 and 3; the destructor drew the 3 when the inner scope closed.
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
