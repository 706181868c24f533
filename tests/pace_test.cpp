// VGA_PACE's pacer: sleeps until each tick's operations are due at the chosen rate, forwards to
// the host it wraps, and starts afresh after a wait for a keystroke.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "pc/pc.hpp"
#include "run/pace.hpp"

namespace {

using frontend::PacedHost;
using std::chrono::milliseconds;
using Clock = PacedHost::Clock;

// Counts what reaches the wrapped host.
class CountingHost final : public pc::Host {
 public:
  bool wait_for_keystroke(pc::Pc&) override {
    ++waits;
    return keystroke_may_come;
  }
  void tick(pc::Pc&) override { ++ticks; }
  std::optional<std::chrono::nanoseconds> real_time() override { return clock; }
  std::optional<std::chrono::nanoseconds> clock;
  int waits = 0;
  int ticks = 0;
  bool keystroke_may_come = true;
};

// A clock that moves only when the test or a sleep moves it.
struct FakeTime {
  Clock::time_point now{};
  std::vector<Clock::duration> sleeps_until;  // relative to the start
  PacedHost pace(pc::Host& inner, std::uint64_t rate) {
    return PacedHost(
        inner, rate, [this] { return now; },
        [this](Clock::time_point until) {
          sleeps_until.push_back(until - Clock::time_point{});
          now = until;
        });
  }
};

constexpr std::uint64_t TICK = pc::Pc::TICK_INTERVAL;

TEST(Pace, EachTickSleepsUntilItsOperationsAreDue) {
  pc::Pc machine;
  CountingHost inner;
  FakeTime time;
  PacedHost pace = time.pace(inner, TICK * 4);  // a tick every quarter of a second
  for (int i = 0; i < 3; ++i) pace.tick(machine);
  EXPECT_EQ(time.sleeps_until, (std::vector<Clock::duration>{milliseconds(250), milliseconds(500),
                                                             milliseconds(750)}));
  EXPECT_EQ(inner.ticks, 3);
}

TEST(Pace, RatesThatDoNotDivideASecondAreExactToTheNanosecond) {
  pc::Pc machine;
  CountingHost inner;
  FakeTime time;
  PacedHost pace = time.pace(inner, 3 * TICK);  // 1/3 s a tick
  for (int i = 0; i < 3; ++i) pace.tick(machine);
  ASSERT_EQ(time.sleeps_until.size(), 3u);
  EXPECT_EQ(time.sleeps_until[0], std::chrono::nanoseconds(333'333'333));
  EXPECT_EQ(time.sleeps_until[1], std::chrono::nanoseconds(666'666'666));
  EXPECT_EQ(time.sleeps_until[2], std::chrono::seconds(1));
}

TEST(Pace, NoSleepWhenTheProgramIsBehindItsRate) {
  pc::Pc machine;
  CountingHost inner;
  FakeTime time;
  PacedHost pace = time.pace(inner, TICK);  // a tick a second
  time.now += std::chrono::seconds(5);      // the drawing took longer than its rate allows
  pace.tick(machine);
  pace.tick(machine);
  EXPECT_TRUE(time.sleeps_until.empty());
  EXPECT_EQ(inner.ticks, 2);
}

TEST(Pace, AWaitForAKeystrokeStartsTheRateAfresh) {
  pc::Pc machine;
  CountingHost inner;
  FakeTime time;
  PacedHost pace = time.pace(inner, TICK);
  pace.tick(machine);                    // sleeps until 1 s
  time.now += std::chrono::seconds(10);  // the user takes ten seconds to press a key
  EXPECT_TRUE(pace.wait_for_keystroke(machine));
  inner.keystroke_may_come = false;
  pace.tick(machine);  // due one second after the wait, not at once
  EXPECT_EQ(time.sleeps_until,
            (std::vector<Clock::duration>{std::chrono::seconds(1), std::chrono::seconds(12)}));
  EXPECT_FALSE(pace.wait_for_keystroke(machine)) << "the wrapped host's answer";
  EXPECT_EQ(inner.waits, 2);
}

// A wait cut short (the window's host wakes the program for a closed window) hands the wrapped
// host a tick to act on, then waits on until the operations are due.
TEST(Pace, AWaitCutShortLetsTheWrappedHostActAndWaitsOn) {
  pc::Pc machine;
  CountingHost inner;
  FakeTime time;
  PacedHost pace(
      inner, TICK * 4, [&time] { return time.now; },
      [&time](Clock::time_point until) {
        time.sleeps_until.push_back(until - Clock::time_point{});
        time.now = std::min(until, time.now + milliseconds(100));  // woken every 100 ms
      });
  pace.tick(machine);
  EXPECT_EQ(time.now - Clock::time_point{}, milliseconds(250));
  EXPECT_EQ(inner.ticks, 3) << "one after each early end, one when due";
  EXPECT_EQ(time.sleeps_until, std::vector<Clock::duration>(3, milliseconds(250)));
}

TEST(Pace, TheBiosClockIsTheWrappedHostsOwn) {
  CountingHost inner;
  FakeTime time;
  PacedHost pace = time.pace(inner, TICK);
  EXPECT_EQ(pace.real_time(), std::nullopt) << "headless: the clock runs with the work";
  inner.clock = std::chrono::seconds(3);
  EXPECT_EQ(pace.real_time(), std::chrono::nanoseconds(std::chrono::seconds(3)));
}

}  // namespace
