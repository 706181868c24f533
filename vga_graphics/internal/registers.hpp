// The adapter registers, address and mask helpers and the set/reset write that every drawing
// operation of the library is built from.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "library_state.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS::detail {

inline constexpr std::uint16_t GC_INDEX = 0x3CE;
inline constexpr std::uint16_t GC_DATA = 0x3CF;
inline constexpr std::uint16_t SEQUENCER_INDEX = 0x3C4;
inline constexpr std::uint16_t SEQUENCER_DATA = 0x3C5;

inline constexpr std::uint8_t GC_SET_RESET = 0;
inline constexpr std::uint8_t GC_ENABLE_SET_RESET = 1;
inline constexpr std::uint8_t GC_DATA_ROTATE = 3;
inline constexpr std::uint8_t GC_READ_MAP_SELECT = 4;
inline constexpr std::uint8_t GC_BIT_MASK = 8;
inline constexpr std::uint8_t SEQUENCER_MAP_MASK = 2;

inline constexpr std::uint32_t VIDEO_MEMORY = 0xA0000;
inline constexpr std::int32_t SCREEN_WIDTH = 640;
inline constexpr std::int32_t SCREEN_HEIGHT = 480;
inline constexpr std::int32_t BYTES_PER_ROW = 80;
inline constexpr std::uint32_t SCREEN_BYTES = 80 * 480;  // 9600h per plane

// ---- The ways to the machine -------------------------------------------------------------------
// The helpers below make their operations through a door object `d`: Ordinary<M>, a machine's
// ordinary operations; a platform::Run<M>, a run the machine granted; or a Tally, which makes
// nothing and counts, so that the size of a run is taken from the code that makes it. M is
// platform::Machine, reached through its virtual operations, or a machine class whose binding
// compiles the drawing for it, reached by direct calls.

// A machine's ordinary operations, with a granted run's members.
template <class M>
struct Ordinary {
  M& machine;
  void port_out(std::uint16_t port, std::uint8_t value) const { machine.port_out(port, value); }
  std::uint8_t video_read(std::uint32_t address) const { return machine.video_read(address); }
  void video_write(std::uint32_t address, std::uint8_t value) const {
    machine.video_write(address, value);
  }
};

// Counts the operations it is given.
struct Tally {
  std::uint32_t operations = 0;
  constexpr void port_out(std::uint16_t, std::uint8_t) { ++operations; }
  constexpr std::uint8_t video_read(std::uint32_t) {
    ++operations;
    return 0;
  }
  constexpr void video_write(std::uint32_t, std::uint8_t) { ++operations; }
};

// The number of operations `make(d)` makes.
template <typename Make>
constexpr std::uint32_t operations_of(const Make& make) {
  Tally tally;
  make(tally);
  return tally.operations;
}

// Makes `make(d)`'s `operations` operations on `machine` as one granted run where the machine
// grants it, else through its ordinary operations. The one place where the kind of run is
// decided.
template <class M, typename Make>
inline void as_run(M& machine, std::uint32_t operations, const Make& make) {
  if (platform::Run<M> run{machine, operations}) {
    make(run);
  } else {
    Ordinary<M> ordinary{machine};
    make(ordinary);
  }
}
// The same, counting the operations from `make` itself.
template <class M, typename Make>
inline void as_run(M& machine, const Make& make) {
  as_run(machine, operations_of(make), make);
}

// A whole operation that is one short run, for the operations called once per pixel: the same
// as as_run, with the refused way out of line, so that the granted way has no registers to save
// for it. `make(d, values...)` is a lambda without captures, so that the refused way takes the
// values as they are, in registers, and nothing is stored for it on the granted way; its result is
// returned.
template <class M, typename Make, typename... Values>
[[gnu::noinline]] auto made_ordinarily(M& machine, Values... values) {
  static_assert(std::is_empty_v<Make>, "a lone run's maker takes its values as arguments");
  Ordinary<M> ordinary{machine};
  return Make{}(ordinary, values...);
}
template <class M, typename Make, typename... Values>
inline auto as_lone_run(M& machine, Make make, Values... values) {
  const std::uint32_t operations = operations_of([&](auto& d) { return make(d, values...); });
  if (platform::Run<M> run{machine, operations}) return make(run, values...);
  return made_ordinarily<M, Make>(machine, values...);
}

// Runs of at most about this many operations: large enough that asking is rare, small enough
// that a machine whose runs must fit between events of its own (the PC's ticks) grants most.
inline constexpr std::uint32_t RUN_OPERATIONS = 256;

// Makes `open(d)`, then `step(d)` `steps` times, then `close(d)`, in runs of as many steps as fit
// in RUN_OPERATIONS (at least one): the first run opens and the last one closes. Each step makes
// `step_operations` operations.
template <class M, typename Open, typename Step, typename Close>
inline void in_runs(M& machine, std::uint32_t steps, std::uint32_t step_operations,
                    const Open& open, Step&& step, const Close& close) {
  const std::uint32_t per_run =
      step_operations == 0 ? steps : std::max(1u, RUN_OPERATIONS / step_operations);
  for (bool first = true;; first = false) {
    const std::uint32_t count = std::min(steps, per_run);
    const bool last = count == steps;
    const std::uint32_t operations = (first ? operations_of(open) : 0) + count * step_operations +
                                     (last ? operations_of(close) : 0);
    as_run(machine, operations, [&](auto& d) {
      if (first) open(d);
      for (std::uint32_t k = 0; k < count; ++k) step(d);
      if (last) close(d);
    });
    if (last) return;
    steps -= count;
  }
}
// Nothing to open or close.
inline constexpr auto nothing = [](auto&) {};

// ---- Register setters: the index to the index port, then the value to the data port ----------

template <typename D>
constexpr void SET_GC_REGISTER(D& d, std::uint8_t index, std::uint8_t value) {
  d.port_out(GC_INDEX, index);
  d.port_out(GC_DATA, value);
}

// GC 0 (Set/Reset): the colour code, unchanged (BORDER goes in as 10h and draws colour 0).
template <typename D>
constexpr void SET_SET_RESET(D& d, COLOR color) {
  SET_GC_REGISTER(d, GC_SET_RESET, static_cast<std::uint8_t>(color));
}
// GC 1 (Enable Set/Reset); the library remembers whether it left it on.
template <typename D>
constexpr void SET_ENABLE_SET_RESET(D& d, std::uint8_t value) {
  SET_GC_REGISTER(d, GC_ENABLE_SET_RESET, value);
  if constexpr (!std::is_same_v<D, Tally>) set_reset_left_on = value != 0;
}
// GC 3 (Data Rotate; function select).
template <typename D>
constexpr void SET_DATA_ROTATE(D& d, std::uint8_t value) {
  SET_GC_REGISTER(d, GC_DATA_ROTATE, value);
}
// GC 4 (Read Map Select).
template <typename D>
constexpr void SET_READ_MAP(D& d, std::uint8_t plane) {
  SET_GC_REGISTER(d, GC_READ_MAP_SELECT, plane);
}
// GC 8 (Bit Mask).
template <typename D>
constexpr void SET_BIT_MASK(D& d, std::uint8_t mask) {
  SET_GC_REGISTER(d, GC_BIT_MASK, mask);
}
// Sequencer 2 (Map Mask).
template <typename D>
constexpr void SET_MAP_MASK(D& d, std::uint8_t planes) {
  d.port_out(SEQUENCER_INDEX, SEQUENCER_MAP_MASK);
  d.port_out(SEQUENCER_DATA, planes);
}

// ---- Addresses and masks -----------------------------------------------------------------------

// A0000h + 80 y + x / 8 for an on-screen pixel. Computed in unsigned 32-bit arithmetic, so that
// callers may form it for any coordinates without overflow; only on-screen results are used.
constexpr std::uint32_t SCREEN_ADDRESS(std::int32_t x, std::int32_t y) {
  return VIDEO_MEMORY + static_cast<std::uint32_t>(y) * BYTES_PER_ROW +
         static_cast<std::uint32_t>(x) / 8u;
}
// The bit of pixel x in its byte.
constexpr std::uint8_t PIXEL_MASK(std::int32_t x) {
  return static_cast<std::uint8_t>(0x80u >> (static_cast<std::uint32_t>(x) & 7u));
}
// Pixel x and the pixels right of it in its byte.
constexpr std::uint8_t LEFT_MASK(std::int32_t x) {
  return static_cast<std::uint8_t>(0xFFu >> (static_cast<std::uint32_t>(x) & 7u));
}
// Pixel x and the pixels left of it in its byte.
constexpr std::uint8_t RIGHT_MASK(std::int32_t x) {
  return static_cast<std::uint8_t>(0xFFu << (7u - (static_cast<std::uint32_t>(x) & 7u)));
}

// True when (x, y) is on the screen; the unsigned comparison makes negative coordinates fail.
constexpr bool on_screen(std::int64_t x, std::int64_t y) {
  return static_cast<std::uint64_t>(x) < static_cast<std::uint64_t>(SCREEN_WIDTH) &&
         static_cast<std::uint64_t>(y) < static_cast<std::uint64_t>(SCREEN_HEIGHT);
}

// ---- Video memory -------------------------------------------------------------------------------

// Loads the latches from `address`, then writes `value` there: the bits GC 8 leaves clear keep
// the latched pixels.
template <typename D>
constexpr void LATCH_AND_WRITE(D& d, std::uint32_t address, std::uint8_t value) {
  static_cast<void>(d.video_read(address));
  d.video_write(address, value);
}

// Writes the pixel whose byte is at `address` and whose bit is `mask`, inside the set/reset write.
template <typename D>
constexpr void plot_at(D& d, std::uint32_t address, std::uint8_t mask) {
  SET_BIT_MASK(d, mask);
  LATCH_AND_WRITE(d, address, 0xFF);
}
inline constexpr std::uint32_t plot_operations =
    operations_of([](auto& d) { plot_at(d, VIDEO_MEMORY, 0x80); });
inline constexpr std::uint32_t byte_write_operations =
    operations_of([](auto& d) { LATCH_AND_WRITE(d, VIDEO_MEMORY, 0xFF); });

// Writes pixel (x, y) inside the set/reset write: raises OUTSIDE_SCREEN_ERROR, writing nothing,
// for a pixel off the screen.
template <typename D>
constexpr void PLOT(D& d, std::int64_t x, std::int64_t y) {
  if (!on_screen(x, y)) raise_outside_screen();
  const auto x32 = static_cast<std::int32_t>(x);
  plot_at(d, SCREEN_ADDRESS(x32, static_cast<std::int32_t>(y)), PIXEL_MASK(x32));
}

// The set/reset write's opening and closing steps, between which every plane takes its bit of
// `color` for the pixels whose bits GC 8 holds. CHECK_VGA comes before the opening.
template <typename D>
constexpr void begin_set_reset(D& d, COLOR color) {
  SET_SET_RESET(d, color);
  SET_ENABLE_SET_RESET(d, 0xFF);
}
template <typename D>
constexpr void end_set_reset(D& d) {
  SET_ENABLE_SET_RESET(d, 0);
}

}  // namespace VGA_GRAPHICS::detail
