// The trace of platform operations: one line each, every number in upper-case hex, addresses in
// five digits or more, lengths without leading zeros.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "pc/pc.hpp"
#include "pc/trace.hpp"

namespace {

struct TracedOperation {
  const char* name;
  std::function<void(pc::Pc&)> operation;
  std::string line;
};

void PrintTo(const TracedOperation& operation, std::ostream* out) { *out << operation.name; }

// A buffer large enough for every copy below.
std::vector<std::uint8_t>& buffer() {
  static std::vector<std::uint8_t> bytes(0x12345);
  return bytes;
}

class TraceLine : public ::testing::TestWithParam<TracedOperation> {};

TEST_P(TraceLine, ShowsEveryNumberInUpperCaseHex) {
  pc::Pc machine;
  pc::Trace trace;
  machine.set_trace(&trace);
  GetParam().operation(machine);
  ASSERT_EQ(trace.lines().size(), 1u);
  EXPECT_EQ(trace.lines()[0], GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, TraceLine,
    ::testing::Values(
        TracedOperation{"cread_low_memory", [](pc::Pc& m) { m.conventional_read(0x417); },
                        "cread 00417 00"},
        TracedOperation{"copyin_nothing",
                        [](pc::Pc& m) { m.conventional_copy_in(0x500, 0, buffer().data()); },
                        "copyin 00500 0"},
        TracedOperation{
            "copyout_long",
            [](pc::Pc& m) { m.conventional_copy_out(buffer().data(), 0x12345, 0x1000); },
            "copyout 01000 12345"},
        // Addresses beyond 1 MB keep all their digits; nothing answers there, reads give FFh.
        TracedOperation{"read_beyond_1mb", [](pc::Pc& m) { m.video_read(0x1A0000); },
                        "read 1A0000 FF"},
        TracedOperation{"write_top", [](pc::Pc& m) { m.video_write(0xFFFFFFFF, 0x5A); },
                        "write FFFFFFFF 5A"},
        TracedOperation{"cread_beyond_1mb", [](pc::Pc& m) { m.conventional_read(0x10FFEF); },
                        "cread 10FFEF FF"},
        TracedOperation{"copyout_beyond_1mb",
                        [](pc::Pc& m) { m.conventional_copy_out(buffer().data(), 4, 0x100000); },
                        "copyout 100000 4"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A trace written to a sink: the same lines as in memory, handed over in blocks of whole lines,
// and the first block the sink refuses ends the writing, for flush() to report.
TEST(TraceSink, BlocksOfWholeLinesAndTheFirstFailureReported) {
  constexpr int OPERATIONS = 200000;  // some megabytes: several blocks
  auto record = [](pc::Trace& trace) {
    pc::Pc machine;
    machine.set_trace(&trace);
    for (int i = 0; i < OPERATIONS; ++i) {
      machine.port_out(static_cast<std::uint16_t>(0x3CE + i % 2), static_cast<std::uint8_t>(i));
      machine.video_write(0xA0000u + static_cast<std::uint32_t>(i % 38400),
                          static_cast<std::uint8_t>(i));
    }
    machine.set_trace(nullptr);
  };
  pc::Trace in_memory;
  record(in_memory);
  std::string expected;
  for (const std::string& line : in_memory.lines()) expected += line + '\n';

  std::string written;
  std::vector<std::size_t> blocks;
  {
    pc::Trace trace([&](const char* data, std::size_t size) {
      written.append(data, size);
      blocks.push_back(size);
      return true;
    });
    record(trace);
    EXPECT_TRUE(trace.flush());
    EXPECT_FALSE(trace.failed());
  }
  EXPECT_EQ(written, expected);
  ASSERT_GT(blocks.size(), 2u);
  std::size_t at = 0;
  for (const std::size_t size : blocks) {
    EXPECT_LE(size, pc::Trace::BUFFER_SIZE);
    at += size;
    EXPECT_EQ(written[at - 1], '\n') << "a block that ends mid-line";
  }

  // The sink takes two blocks, then refuses: nothing more reaches it, and flush() says so.
  int calls = 0;
  std::size_t taken = 0;
  pc::Trace failing([&](const char*, std::size_t size) {
    ++calls;
    if (calls > 2) return false;
    taken += size;
    return true;
  });
  record(failing);
  EXPECT_FALSE(failing.flush());
  EXPECT_TRUE(failing.failed());
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(taken, blocks[0] + blocks[1]);
}

// Line by line: the sink sees each operation's line as soon as it is made, before the next
// operation; a sink that throws ends the run, and the line it threw for is not handed over again.
TEST(TraceSink, LineByLineAndASinkThatThrows) {
  struct Thrown {};
  std::vector<std::string> seen;
  std::size_t throw_at = 3;
  pc::Pc machine;
  pc::Trace trace(
      [&](const char* data, std::size_t size) {
        seen.emplace_back(data, size);
        if (seen.size() == throw_at) throw Thrown{};
        return true;
      },
      pc::Trace::Delivery::lines);
  machine.set_trace(&trace);
  machine.port_out(0x3C4, 0x02);
  EXPECT_EQ(seen, std::vector<std::string>{"out 03C4 02\n"});
  machine.video_write(0xA0001, 0x5A);
  EXPECT_EQ(seen.back(), "write A0001 5A\n");
  EXPECT_THROW(static_cast<void>(machine.video_read(0xA0001)), Thrown);
  EXPECT_EQ(seen.back().rfind("read A0001 ", 0), 0u) << seen.back();
  throw_at = 0;
  EXPECT_TRUE(trace.flush());
  EXPECT_EQ(seen.size(), 3u) << "a line handed over twice";
  machine.set_trace(nullptr);
}

// The machine's count of platform operations: every kind, one at a time and in granted runs,
// with and without a trace, across ticks; the trace's lines count the same.
TEST(Operations, EveryPlatformOperationCounts) {
  pc::Pc machine;
  for (int i = 0; i < 10'000; ++i) machine.port_out(0x3CE, 0x08);
  EXPECT_EQ(machine.operations(), 10'000u);
  pc::Trace trace;
  machine.set_trace(&trace);
  for (int i = 0; i < 5'000; ++i) machine.video_write(0xA0000, 0x00);
  VGA_GRAPHICS::platform::REGISTER_SET registers;
  registers.AX = 0x0F00;
  machine.real_mode_interrupt(0x10, registers);
  static_cast<void>(machine.conventional_read(0x449));
  EXPECT_EQ(machine.operations(), 15'002u);
  EXPECT_EQ(trace.lines().size(), 5'002u);
  machine.set_trace(nullptr);
  // Runs on the PC as its own class, and as any machine (through its virtual entries).
  const auto runs = [&](auto& as) {
    for (int run = 0; run < 3; ++run) {
      const std::uint32_t operations = run == 0 ? 100 : pc::Pc::TICK_INTERVAL;
      using Machine = std::remove_reference_t<decltype(as)>;
      if (VGA_GRAPHICS::platform::Run<Machine> granted{as, operations}) {
        for (std::uint32_t i = 0; i < operations; ++i) granted.video_write(0xA0000, 0x00);
      } else {
        for (std::uint32_t i = 0; i < operations; ++i) machine.video_write(0xA0000, 0x00);
      }
    }
  };
  runs(machine);
  EXPECT_EQ(machine.operations(), 15'002u + 100 + 2 * pc::Pc::TICK_INTERVAL);
  runs(static_cast<VGA_GRAPHICS::platform::Machine&>(machine));
  EXPECT_EQ(machine.operations(), 15'002u + 2 * (100 + 2 * pc::Pc::TICK_INTERVAL));
}

// A run is granted only when the next tick falls after its last operation: the tick comes at the
// operation it is due, run or not.
TEST(Operations, ARunHoldsNoTick) {
  pc::Pc machine;
  for (int i = 0; i < 1'000; ++i) machine.port_out(0x80, 0);  // a port no adapter decodes
  const auto left = static_cast<std::uint32_t>(pc::Pc::TICK_INTERVAL -
                                               machine.operations() % pc::Pc::TICK_INTERVAL);
  const std::uint32_t ticks = machine.timer_ticks();
  {
    VGA_GRAPHICS::platform::Run<pc::Pc> run{machine, left};
    EXPECT_FALSE(run) << "a run of " << left << " operations holds the tick";
  }
  {
    VGA_GRAPHICS::platform::Run<pc::Pc> run{machine, left - 1};
    ASSERT_TRUE(run);
    for (std::uint32_t i = 0; i + 1 < left; ++i) run.port_out(0x80, 0);
  }
  EXPECT_EQ(machine.timer_ticks(), ticks);
  machine.port_out(0x80, 0);
  EXPECT_EQ(machine.timer_ticks(), ticks + 1);
}

}  // namespace
