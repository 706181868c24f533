// Granted runs against the ordinary operations: every drawing and reading operation, on the
// screen, at its edges and off it, made on two modelled PCs from the same start. One records a
// trace, which refuses every run, so that the library makes everything through the ordinary
// operations; the other records nothing and grants runs, reached through a recording machine that
// grants whenever the PC does and records each operation itself, the values its runs read included.
// Both must record the same lines, raise the same error, read the same colours and bytes and end
// with the same planes (all 64 KB of each), latches and registers, and the library with the same
// state; and where the drawing has work on the screen, runs were granted. A third PC, attached
// directly and untraced, takes the runs of the library's drawing compiled for the PC, with direct
// calls: it must read the same and end with the same planes, latches, registers, state and count of
// operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library_state.hpp"
#include "pc/pc.hpp"
#include "pc/trace.hpp"
#include "support/machine_fixture.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;
namespace platform = VGA_GRAPHICS::platform;

// What the reading cases read: a pixel's colour, a buffer's bytes.
std::vector<std::uint8_t> read_back;

// What a drawing left: the error it raised, what it read, the lines recorded, the adapter and the
// library state.
struct Outcome {
  std::string raised;
  std::vector<std::uint8_t> read;
  std::vector<std::string> lines;
  std::vector<std::uint8_t> planes;     // plane 0's 64 KB, then planes 1 to 3
  std::vector<std::uint8_t> registers;  // sequencer, graphics controller, Misc Output
  std::uint32_t latch = 0;
  bool enable_set_reset_on = false;
  std::uint64_t granted_runs = 0;
  std::uint64_t operations = 0;  // the PC's count, from INIT_VGA's end
};

// How the drawing reaches the PC: traced, every run refused; through the recording machine, runs
// granted through its virtual entries; or directly and untraced, through the PC's binding.
enum class Way { ordinary, recorded, bound };

Outcome snapshot(const pc::Pc& pc, std::string raised, const pc::Trace& trace,
                 std::uint64_t granted_runs) {
  Outcome outcome{std::move(raised),         read_back,   trace.lines(), {}, {}, pc.vga().latch(),
                  detail::set_reset_left_on, granted_runs};
  for (int plane = 0; plane < 4; ++plane) {
    for (std::uint32_t offset = 0; offset < pc::Vga::PLANE_SIZE; ++offset) {
      outcome.planes.push_back(pc.vga().plane_byte(plane, offset));
    }
  }
  for (std::uint8_t index = 0; index < 5; ++index)
    outcome.registers.push_back(pc.vga().sequencer(index));
  for (std::uint8_t index = 0; index < 9; ++index)
    outcome.registers.push_back(pc.vga().graphics(index));
  outcome.registers.push_back(pc.vga().misc_output());
  return outcome;
}

// Runs `draw` in VGA mode on a fresh PC whose planes hold random bytes (the same for every run of
// one seed), reached the given way.
Outcome draw_on_a_pc(const std::function<void()>& draw, std::uint32_t seed, Way way) {
  VGA_GRAPHICS::detail::reset_library_state();
  pc::Pc pc;
  test::RecordingMachine recorder(pc, test::Runs::granted);
  pc::Trace trace;
  if (way == Way::recorded) {
    platform::attach(&recorder);
  } else {
    platform::attach(&pc);
  }
  INIT_VGA();
  std::uint32_t state = seed;
  for (int plane = 0; plane < 4; ++plane) {
    for (std::uint32_t offset = 0; offset < pc::Vga::PLANE_SIZE; ++offset) {
      state = state * 1664525u + 1013904223u;
      pc.vga().set_plane_byte(plane, offset, static_cast<std::uint8_t>(state >> 24));
    }
  }
  if (way == Way::ordinary) pc.set_trace(&trace);
  if (way == Way::recorded) recorder.record(&trace);
  const std::uint64_t operations_before = pc.operations();
  read_back.clear();
  std::string raised = "nothing";
  try {
    draw();
  } catch (const OUTSIDE_SCREEN_ERROR&) {
    raised = "OUTSIDE_SCREEN_ERROR";
  }
  pc.set_trace(nullptr);
  recorder.record(nullptr);
  Outcome outcome = snapshot(pc, raised, trace, recorder.granted_runs());
  outcome.operations = pc.operations() - operations_before;
  platform::attach(nullptr);
  VGA_GRAPHICS::detail::reset_library_state();
  return outcome;
}

struct Case {
  const char* name;
  std::function<void()> draw;
  bool runs;           // work on the screen in runs: some run must be granted
  bool reads = false;  // fills read_back
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"PUT_PIXEL(0, 0)", [] { PUT_PIXEL(0, 0, COLOR::YELLOW); }, true},
      {"PUT_PIXEL(639, 479)", [] { PUT_PIXEL(639, 479, COLOR::CYAN); }, true},
      {"PUT_PIXEL(0, 480)", [] { PUT_PIXEL(0, 480, COLOR::CYAN); }, false},
      {"PUT_PIXEL(640, 0)", [] { PUT_PIXEL(640, 0, COLOR::CYAN); }, false},
      {"PUT_PIXEL(-1, 5)", [] { PUT_PIXEL(-1, 5, COLOR::CYAN); }, false},
      {"DRAW_LINE(0, 0, 639, 479)", [] { DRAW_LINE(0, 0, 639, 479, COLOR::RED); }, true},
      {"DRAW_LINE(639, 0, 0, 479)", [] { DRAW_LINE(639, 0, 0, 479, COLOR::RED); }, true},
      {"DRAW_LINE(600, 10, 10, 11)", [] { DRAW_LINE(600, 10, 10, 11, COLOR::RED); }, true},
      {"DRAW_LINE(5, 470, 17, 0)", [] { DRAW_LINE(5, 470, 17, 0, COLOR::RED); }, true},
      {"DRAW_LINE(17, 0, 5, 470)", [] { DRAW_LINE(17, 0, 5, 470, COLOR::RED); }, true},
      {"DRAW_LINE(5, 5, 5, 400)", [] { DRAW_LINE(5, 5, 5, 400, COLOR::BLUE); }, true},
      {"DRAW_LINE(9, 9, 9, 9)", [] { DRAW_LINE(9, 9, 9, 9, COLOR::BLUE); }, false},
      {"DRAW_LINE(0, 0, 100, 600)", [] { DRAW_LINE(0, 0, 100, 600, COLOR::GREEN); }, false},
      {"DRAW_LINE(-5, 3, 40, 20)", [] { DRAW_LINE(-5, 3, 40, 20, COLOR::GREEN); }, false},
      {"DRAW_LINE(600, 3, 700, 20)", [] { DRAW_LINE(600, 3, 700, 20, COLOR::GREEN); }, false},
      {"DRAW_CIRCLE(320, 240, 100)", [] { DRAW_CIRCLE(320, 240, 100, COLOR::WHITE); }, true},
      {"DRAW_CIRCLE(320, 240, 239)", [] { DRAW_CIRCLE(320, 240, 239, COLOR::WHITE); }, true},
      {"DRAW_CIRCLE(11, 240, 10)", [] { DRAW_CIRCLE(11, 240, 10, COLOR::WHITE); }, true},
      {"DRAW_CIRCLE(628, 240, 10)", [] { DRAW_CIRCLE(628, 240, 10, COLOR::WHITE); }, true},
      {"DRAW_CIRCLE(320, 10, 10)", [] { DRAW_CIRCLE(320, 10, 10, COLOR::WHITE); }, true},
      {"DRAW_CIRCLE(320, 469, 10)", [] { DRAW_CIRCLE(320, 469, 10, COLOR::WHITE); }, true},
      {"DRAW_CIRCLE(10, 240, 10)", [] { DRAW_CIRCLE(10, 240, 10, COLOR::WHITE); }, false},
      {"DRAW_CIRCLE(629, 240, 10)", [] { DRAW_CIRCLE(629, 240, 10, COLOR::WHITE); }, false},
      {"DRAW_CIRCLE(320, 400, 80)", [] { DRAW_CIRCLE(320, 400, 80, COLOR::WHITE); }, false},
      {"DRAW_CIRCLE(320, 9, 10)", [] { DRAW_CIRCLE(320, 9, 10, COLOR::WHITE); }, false},
      {"DRAW_CIRCLE(5, 5, 0)", [] { DRAW_CIRCLE(5, 5, 0, COLOR::WHITE); }, false},
      {"DRAW_CIRCLE(5, 5, 1)", [] { DRAW_CIRCLE(5, 5, 1, COLOR::WHITE); }, true},
      {"DRAW_CIRCLE(50, 50, -3)", [] { DRAW_CIRCLE(50, 50, -3, COLOR::WHITE); }, false},
      {"PUT_TEXT(0, 0)", [] { PUT_TEXT(0, 0, COLOR::WHITE, "Press <Enter>"); }, true},
      {"PUT_TEXT(605, 470)", [] { PUT_TEXT(605, 470, COLOR::WHITE, "cut off"); }, true},
      {"PUT_TEXT(3, 100), long", [] { PUT_TEXT(3, 100, COLOR::WHITE, std::string(90, 'W')); },
       true},
      {"PUT_TEXT(-1, 0)", [] { PUT_TEXT(-1, 0, COLOR::WHITE, "x"); }, false},
      {"FILL_BOX(0, 0, 639, 479)", [] { FILL_BOX(0, 0, 639, 479, COLOR::GREEN); }, true},
      {"FILL_BOX(3, 5, 630, 400)", [] { FILL_BOX(630, 400, 3, 5, COLOR::GREEN); }, true},
      {"FILL_BOX(9, 9, 12, 300)", [] { FILL_BOX(9, 9, 12, 300, COLOR::GREEN); }, true},
      {"FILL_BOX(0, 0, 640, 10)", [] { FILL_BOX(0, 0, 640, 10, COLOR::GREEN); }, false},
      {"DRAW_HORIZONTAL_LINE(3, 600, 7)", [] { DRAW_HORIZONTAL_LINE(3, 600, 7, COLOR::BROWN); },
       true},
      {"DRAW_HORIZONTAL_LINE(0, 640, 7)", [] { DRAW_HORIZONTAL_LINE(0, 640, 7, COLOR::BROWN); },
       false},
      {"DRAW_VERTICAL_LINE(7, 479, 0)", [] { DRAW_VERTICAL_LINE(7, 479, 0, COLOR::BROWN); }, true},
      {"DRAW_VERTICAL_LINE(7, 0, 480)", [] { DRAW_VERTICAL_LINE(7, 0, 480, COLOR::BROWN); }, false},
      {"CLEAR_SCREEN", [] { CLEAR_SCREEN(COLOR::BLUE); }, true},
      {"PUT_SCREEN with PUT_XOR at (3, 5)",
       [] {
         SCREEN_BUFFER buffer(100, 40);
         GET_SCREEN(buffer, 17, 30);
         PUT_SCREEN(buffer, 3, 5, PUT_MODE::PUT_XOR);
       },
       true},
      // The reads: what they return, and the latches they leave.
      {"GET_PIXEL of a row",
       [] {
         for (std::int32_t x = 0; x < 640; x += 37) {
           read_back.push_back(static_cast<std::uint8_t>(GET_PIXEL(x, 301)));
         }
       },
       true, true},
      {"GET_PIXEL(640, 0)", [] { static_cast<void>(GET_PIXEL(640, 0)); }, false},
      {"GET_SCREEN 300 x 200 at (5, 7)",
       [] {
         SCREEN_BUFFER buffer(300, 200);
         GET_SCREEN(buffer, 5, 7);
         read_back.assign(buffer.bytes().begin(), buffer.bytes().end());
       },
       true, true},
      {"GET_SCREEN 9 x 3 at (629, 475)",
       [] {
         SCREEN_BUFFER buffer(9, 3);
         GET_SCREEN(buffer, 629, 475);
         read_back.assign(buffer.bytes().begin(), buffer.bytes().end());
       },
       true, true},
  };
  return table;
}

TEST(GrantedRuns, MakeWhatTheOrdinaryOperationsMake) {
  std::uint32_t seed = 11;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Outcome ordinary = draw_on_a_pc(c.draw, seed, Way::ordinary);
    const Outcome granted = draw_on_a_pc(c.draw, seed, Way::recorded);
    const Outcome bound = draw_on_a_pc(c.draw, seed, Way::bound);
    ++seed;
    EXPECT_EQ(granted.raised, ordinary.raised);
    EXPECT_EQ(granted.read, ordinary.read);
    EXPECT_EQ(granted.lines, ordinary.lines);
    EXPECT_TRUE(granted.planes == ordinary.planes) << "the planes differ";
    EXPECT_EQ(granted.registers, ordinary.registers);
    EXPECT_EQ(granted.latch, ordinary.latch);
    EXPECT_EQ(granted.enable_set_reset_on, ordinary.enable_set_reset_on);
    EXPECT_EQ(ordinary.granted_runs, 0u);
    EXPECT_EQ(ordinary.read.empty(), !c.reads);
    if (c.runs) {
      EXPECT_GT(granted.granted_runs, 0u) << "no run was granted";
    }
    EXPECT_EQ(bound.raised, ordinary.raised);
    EXPECT_EQ(bound.read, ordinary.read);
    EXPECT_TRUE(bound.planes == ordinary.planes) << "the planes differ on the bound machine";
    EXPECT_EQ(bound.registers, ordinary.registers);
    EXPECT_EQ(bound.latch, ordinary.latch);
    EXPECT_EQ(bound.enable_set_reset_on, ordinary.enable_set_reset_on);
    EXPECT_EQ(bound.operations, ordinary.operations);
    EXPECT_EQ(granted.operations, ordinary.operations);
  }
}

}  // namespace
