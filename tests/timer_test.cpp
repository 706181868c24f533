// The BIOS timer tick count at 0040:006Ch: reproducible with the program's work headless, real
// time when the host supplies it, and the end of a headless program that polls for keystrokes
// nobody can type.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "pc/pc.hpp"
#include "support/machine_fixture.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/run.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

namespace platform = VGA_GRAPHICS::platform;
using namespace std::chrono_literals;

constexpr std::uint32_t TICKS = 0x46C;     // 0040:006C, a doubleword
constexpr std::uint32_t MIDNIGHT = 0x470;  // 0040:0070
constexpr std::uint64_t TICKS_PER_DAY = 0x1800B0;

// The count as a program reads it, byte by byte through the door.
std::uint32_t read_ticks() {
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < 4; ++i) {
    count |= std::uint32_t{platform::CONVENTIONAL_READ(TICKS + i)} << (8 * i);
  }
  return count;
}

// Whole ticks of the 1 193 182 Hz timer divided by 65 536 in `seconds`.
std::uint64_t pit_ticks(std::uint64_t seconds) { return seconds * 1193182u / 65536u; }

// A window-like host: real time as the test sets it, and no keystroke while waiting.
class ClockHost : public pc::Host {
 public:
  bool wait_for_keystroke(pc::Pc&) override { return false; }
  std::optional<std::chrono::nanoseconds> real_time() override { return now; }
  std::chrono::nanoseconds now{0};
};

class Timer : public test::MachineTest {
 protected:
  // `count` platform operations of one kind.
  static void repeat(std::uint32_t count, const std::function<void()>& operation) {
    for (std::uint32_t i = 0; i < count; ++i) operation();
  }
  static void port_writes(std::uint32_t count) {
    repeat(count, [] { platform::PORT_OUT(0x80, 0); });  // a port no adapter decodes
  }
};

TEST_F(Timer, PowerOnIsMidnight) {
  EXPECT_EQ(read_ticks(), 0u);
  EXPECT_EQ(machine().ram()[MIDNIGHT], 0);
}

// Headless, every kind of platform operation counts, and one tick passes every TICK_INTERVAL.
TEST_F(Timer, EveryOperationCountsTowardsTheNextTick) {
  const std::uint32_t interval = pc::Pc::TICK_INTERVAL;
  struct Case {
    const char* name;
    std::function<void()> operation;
  };
  const Case cases[] = {
      {"PORT_OUT", [] { platform::PORT_OUT(0x80, 0); }},
      {"VIDEO_WRITE", [] { platform::VIDEO_WRITE(0xA0000, 0); }},
      {"VIDEO_READ", [] { static_cast<void>(platform::VIDEO_READ(0xA0000)); }},
      {"CONVENTIONAL_READ", [] { static_cast<void>(platform::CONVENTIONAL_READ(0x500)); }},
      {"REAL_MODE_INTERRUPT",
       [] {
         platform::REGISTER_SET registers;
         registers.AX = 0x0F00;  // get video mode
         platform::REAL_MODE_INTERRUPT(0x10, registers);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rebuild({});
    repeat(interval - 1, c.operation);
    EXPECT_EQ(machine().timer_ticks(), 0u);
    repeat(1, c.operation);
    EXPECT_EQ(machine().timer_ticks(), 1u);
    repeat(2 * interval, c.operation);
    EXPECT_EQ(read_ticks(), 3u);
  }
}

// Recording a trace, switched on and off in the middle of an interval, moves no tick.
TEST_F(Timer, TracingKeepsTheTicksInStep) {
  const std::uint32_t interval = pc::Pc::TICK_INTERVAL;
  port_writes(interval / 2);
  start_trace();
  port_writes(interval);
  EXPECT_EQ(machine().timer_ticks(), 1u);
  EXPECT_EQ(traced().size(), interval);
  stop_trace();
  port_writes(interval / 2 - 1);
  EXPECT_EQ(machine().timer_ticks(), 1u);
  port_writes(1);
  EXPECT_EQ(machine().timer_ticks(), 2u);
}

// Drawing that the machine counts a run at a time moves no tick either: after any number of
// drawing calls the next tick comes exactly where counting each operation, as a trace records
// them, puts it, also when a call straddles a tick.
TEST_F(Timer, DrawingKeepsTheTicksInStep) {
  const std::uint32_t interval = pc::Pc::TICK_INTERVAL;
  struct Case {
    const char* name;
    std::function<void()> draw;
  };
  const Case cases[] = {
      {"PUT_PIXEL", [] { VGA_GRAPHICS::PUT_PIXEL(17, 23, VGA_GRAPHICS::COLOR::RED); }},
      {"DRAW_LINE", [] { VGA_GRAPHICS::DRAW_LINE(0, 7, 639, 400, VGA_GRAPHICS::COLOR::BLUE); }},
      {"DRAW_LINE steep",
       [] { VGA_GRAPHICS::DRAW_LINE(300, 479, 310, 0, VGA_GRAPHICS::COLOR::GREEN); }},
      {"DRAW_CIRCLE", [] { VGA_GRAPHICS::DRAW_CIRCLE(320, 240, 77, VGA_GRAPHICS::COLOR::WHITE); }},
      {"PUT_SCREEN",
       [] {
         static const VGA_GRAPHICS::SCREEN_BUFFER buffer(45, 3);
         VGA_GRAPHICS::PUT_SCREEN(buffer, 3, 5, VGA_GRAPHICS::PUT_MODE::PUT_XOR);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rebuild({});
    VGA_GRAPHICS::INIT_VGA();
    // The operations of one call, as the trace counts them.
    start_trace();
    c.draw();
    const std::size_t operations = traced().size();
    stop_trace();
    ASSERT_GT(operations, 0u);
    // Up to the next tick, one port write at a time: the count is at a tick's start.
    const std::uint32_t ticks = machine().timer_ticks();
    while (machine().timer_ticks() == ticks) port_writes(1);
    // Enough calls to pass several ticks, each checked against the operations done.
    const std::size_t calls = 3 * interval / operations + 2;
    for (std::size_t call = 1; call <= calls; ++call) {
      c.draw();
      ASSERT_EQ(machine().timer_ticks(), ticks + 1 + call * operations / interval) << call;
    }
    // The next tick after exactly the operations left to it.
    const std::size_t left = interval - calls * operations % interval;
    const std::uint32_t before = machine().timer_ticks();
    port_writes(static_cast<std::uint32_t>(left - 1));
    EXPECT_EQ(machine().timer_ticks(), before);
    port_writes(1);
    EXPECT_EQ(machine().timer_ticks(), before + 1);
    // A call that ends exactly where the next tick falls: the tick comes with its last
    // operation, and the ticks go on after it.
    port_writes(static_cast<std::uint32_t>(interval - operations));
    EXPECT_EQ(machine().timer_ticks(), before + 1);
    c.draw();
    EXPECT_EQ(machine().timer_ticks(), before + 2);
    port_writes(interval);
    EXPECT_EQ(machine().timer_ticks(), before + 3);
  }
}

// With a host that supplies real time, the count follows it at every tick, about 18.2 a second,
// and passing midnight sets the flag at 0040:0070.
TEST_F(Timer, RealTimeFromTheHostSetsTheCount) {
  ClockHost host;
  machine().set_host(&host);
  struct Case {
    std::uint64_t seconds;
    std::uint32_t ticks;
    std::uint8_t midnight;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1, static_cast<std::uint32_t>(pit_ticks(1)), 0},
      {10, static_cast<std::uint32_t>(pit_ticks(10)), 0},
      {3600, static_cast<std::uint32_t>(pit_ticks(3600)), 0},
      {86400 + 10, static_cast<std::uint32_t>(pit_ticks(86400 + 10) - TICKS_PER_DAY), 1},
  };
  EXPECT_EQ(pit_ticks(1), 18u);  // the clock's well-known 18.2 Hz
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    host.now = std::chrono::seconds(c.seconds);
    port_writes(pc::Pc::TICK_INTERVAL);
    EXPECT_EQ(read_ticks(), c.ticks);
    EXPECT_EQ(machine().ram()[MIDNIGHT], c.midnight);
  }
  machine().set_host(nullptr);
}

// Headless, a program that polls INT 16h for a keystroke when none is left and none can come is
// stopped once it has polled for POLL_LIMIT_TICKS ticks, whichever function it polls with.
TEST_F(Timer, PollingWithNothingLeftStops) {
  for (const std::uint16_t function : {0x0100, 0x1100}) {
    SCOPED_TRACE(function);
    rebuild({});
    std::uint64_t polls = 0;
    try {
      for (;;) {
        platform::REGISTER_SET registers;
        registers.AX = function;
        platform::REAL_MODE_INTERRUPT(0x16, registers);
        ASSERT_NE(registers.FLAGS & platform::ZERO_FLAG, 0);
        ++polls;
        ASSERT_LT(polls, 2u * pc::Pc::POLL_LIMIT_TICKS * pc::Pc::TICK_INTERVAL);
      }
    } catch (const pc::Stop& stop) {
      EXPECT_EQ(stop.reason, pc::StopReason::polling_without_keystrokes);
    }
    EXPECT_EQ(machine().timer_ticks(), pc::Pc::POLL_LIMIT_TICKS);
    EXPECT_EQ(polls, std::uint64_t{pc::Pc::POLL_LIMIT_TICKS} * pc::Pc::TICK_INTERVAL);
  }
}

// A keystroke found (and read) starts the bound again; the library's KEY_PRESSED polls.
TEST_F(Timer, AKeystrokeRestartsThePollingBound) {
  const auto poll_for_ticks = [this](std::uint32_t ticks) {
    const std::uint32_t until = machine().timer_ticks() + ticks;
    while (machine().timer_ticks() < until) EXPECT_FALSE(VGA_GRAPHICS::KEY_PRESSED());
  };
  poll_for_ticks(pc::Pc::POLL_LIMIT_TICKS - 10);
  machine().type_key(0x1C0D);  // Enter
  EXPECT_TRUE(VGA_GRAPHICS::KEY_PRESSED());
  EXPECT_EQ(VGA_GRAPHICS::GET_KEY_CODE(), 0x1C0Du);
  poll_for_ticks(pc::Pc::POLL_LIMIT_TICKS - 10);
  EXPECT_THROW(poll_for_ticks(20), pc::Stop);
}

// With real time from the host someone may still type: polling goes on.
TEST_F(Timer, PollingWithRealTimeNeverStops) {
  ClockHost host;
  machine().set_host(&host);
  for (std::uint32_t tick = 0; tick < 2 * pc::Pc::POLL_LIMIT_TICKS; ++tick) {
    host.now += 60ms;
    for (std::uint32_t i = 0; i < pc::Pc::TICK_INTERVAL; ++i) {
      ASSERT_NO_THROW(static_cast<void>(VGA_GRAPHICS::KEY_PRESSED()));
    }
  }
  EXPECT_GE(machine().timer_ticks(), 2 * pc::Pc::POLL_LIMIT_TICKS);
  machine().set_host(nullptr);
}

// A host that counts the rests it is offered, with real time or (`clock` false) without.
class RestingHost : public ClockHost {
 public:
  void idle(pc::Pc&) override { ++rests; }
  std::optional<std::chrono::nanoseconds> real_time() override {
    return clock ? ClockHost::real_time() : std::nullopt;
  }
  int rests = 0;
  bool clock = true;
};

// A program that only polls is idle from its IDLE_POLLS-th empty poll in a row on, each within
// IDLE_GAP operations of the one before, keyboard and mouse alike; polls between pieces of work,
// and polls that input reaches, are not; nor is a run without real time.
TEST_F(Timer, AProgramThatOnlyPollsIsIdle) {
  RestingHost host;
  machine().set_host(&host);
  ASSERT_EQ(2u, VGA_GRAPHICS::RESET_MOUSE());
  const std::uint32_t polls = pc::Pc::IDLE_POLLS + 9;
  struct Case {
    const char* name;
    std::function<void()> poll;
    std::uint32_t work;  // operations between two polls
    int rests;
  } const cases[] = {
      {"keyboard", [] { static_cast<void>(VGA_GRAPHICS::KEY_PRESSED()); }, 0, 10},
      {"mouse", [] { static_cast<void>(VGA_GRAPHICS::GET_MOUSE_STATE()); }, 0, 10},
      {"close by", [] { static_cast<void>(VGA_GRAPHICS::KEY_PRESSED()); }, pc::Pc::IDLE_GAP - 1,
       10},
      {"between work", [] { static_cast<void>(VGA_GRAPHICS::KEY_PRESSED()); }, pc::Pc::IDLE_GAP, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port_writes(pc::Pc::IDLE_GAP + 1);  // apart from what came before
    host.rests = 0;
    for (std::uint32_t i = 0; i < polls; ++i) {
      c.poll();
      port_writes(c.work);
    }
    EXPECT_EQ(c.rests, host.rests);
  }
  // A keystroke that came starts the row again.
  host.rests = 0;
  for (std::uint32_t i = 0; i < polls; ++i) {
    if (i == 3) machine().type_key(0x1E61);
    if (VGA_GRAPHICS::KEY_PRESSED()) static_cast<void>(VGA_GRAPHICS::GET_KEY());
  }
  EXPECT_EQ(static_cast<int>(polls) - 4 - static_cast<int>(pc::Pc::IDLE_POLLS) + 1, host.rests);
  // Headless: the clock runs with the work, and a rest would only stop it.
  host.clock = false;
  host.rests = 0;
  for (std::uint32_t i = 0; i < polls; ++i) static_cast<void>(VGA_GRAPHICS::KEY_PRESSED());
  EXPECT_EQ(0, host.rests);
  machine().set_host(nullptr);
}

// A key a host types while the program rests comes after the poll that rested: that poll found
// none, the next one finds it, and the key's point is that next poll, so that a replay types it
// there too.
TEST_F(Timer, AKeyGivenInARestIsSeenFromTheNextOperation) {
  class TypingHost : public ClockHost {
   public:
    void idle(pc::Pc& pc) override {
      if (typed) return;
      typed = true;
      at = pc.operations();
      pc.type_key(0x1E61);
    }
    bool typed = false;
    std::uint64_t at = 0;
  } host;
  machine().set_host(&host);
  std::uint64_t point = 0;
  machine().on_input([&point](const pc::InputReport& report) {
    if (report.kind == pc::InputReport::Kind::key_typed) point = report.point;
  });
  std::uint32_t polls = 0;
  while (!VGA_GRAPHICS::KEY_PRESSED()) ++polls;
  EXPECT_EQ(pc::Pc::IDLE_POLLS, polls) << "the poll that rested found no key";
  EXPECT_EQ(host.at + 1, point);
  EXPECT_EQ(point, machine().operations()) << "the poll that found it is the key's point";
  machine().set_host(nullptr);
}

// A program that waits for a key by polling, as games do.
void poll_for_a_key() {
  while (!VGA_GRAPHICS::KEY_PRESSED()) {
  }
}

// Run headless with no keys left, the polling program ends as one that waits for a key does.
TEST(TimerRun, APollingProgramWithNoKeysEndsWithStatus3) {
  const int status = frontend::run(poll_for_a_key, [](const char* name) -> const char* {
    return std::string_view(name) == "VGA_DISPLAY" ? "headless" : nullptr;
  });
  EXPECT_EQ(status, 3);
}

}  // namespace
