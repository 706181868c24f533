// The adapter registers, address and mask helpers and the set/reset write that every drawing
// operation of the library is built from.
#pragma once

#include <cstdint>
#include <type_traits>

#include "library_state.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS::detail {

// The helpers below are each a few platform operations; drawing loops call them per pixel or per
// byte, so they are always inlined.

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
// The helpers below make their operations through a door object `d`: `door`, the ordinary
// platform operations; a platform::Grant, a run the machine granted; or a Tally, which makes
// nothing and counts, so that the size of a run is taken from the code that makes it.

// The ordinary platform operations, with a granted run's members.
struct Door {
  [[gnu::always_inline]] void port_out(std::uint16_t port, std::uint8_t value) const {
    platform::PORT_OUT(port, value);
  }
  [[gnu::always_inline]] void video_read(std::uint32_t address) const {
    static_cast<void>(platform::VIDEO_READ(address));
  }
  [[gnu::always_inline]] void video_write(std::uint32_t address, std::uint8_t value) const {
    platform::VIDEO_WRITE(address, value);
  }
};
inline constexpr Door door{};

// Counts the operations it is given.
struct Tally {
  std::uint32_t operations = 0;
  constexpr void port_out(std::uint16_t, std::uint8_t) { ++operations; }
  constexpr void video_read(std::uint32_t) { ++operations; }
  constexpr void video_write(std::uint32_t, std::uint8_t) { ++operations; }
};

// The number of operations `make(d)` makes.
template <typename Make>
constexpr std::uint32_t operations_of(const Make& make) {
  Tally tally;
  make(tally);
  return tally.operations;
}

// Makes `make(d)`'s `operations` operations as one granted run where the machine grants it (by
// direct calls where the machine is bound at link time, so that which machine it is is asked once
// a run), else through the ordinary operations.
template <typename Make>
[[gnu::always_inline]] inline void as_run(std::uint32_t operations, const Make& make) {
  if (platform::Grant grant{operations}) {
    if (grant.bound()) {
      auto run = grant.bound_run();
      make(run);
    } else {
      make(grant);
    }
  } else {
    make(door);
  }
}
// The same, counting the operations from `make` itself.
template <typename Make>
[[gnu::always_inline]] inline void as_run(const Make& make) {
  as_run(operations_of(make), make);
}

// ---- Register setters: the index to the index port, then the value to the data port ----------

template <typename D>
[[gnu::always_inline]] constexpr void SET_GC_REGISTER(D& d, std::uint8_t index,
                                                      std::uint8_t value) {
  d.port_out(GC_INDEX, index);
  d.port_out(GC_DATA, value);
}

// GC 0 (Set/Reset): the colour code, unchanged (BORDER goes in as 10h and draws colour 0).
template <typename D>
[[gnu::always_inline]] constexpr void SET_SET_RESET(D& d, COLOR color) {
  SET_GC_REGISTER(d, GC_SET_RESET, static_cast<std::uint8_t>(color));
}
// GC 1 (Enable Set/Reset); the library remembers whether it left it on.
template <typename D>
[[gnu::always_inline]] constexpr void SET_ENABLE_SET_RESET(D& d, std::uint8_t value) {
  SET_GC_REGISTER(d, GC_ENABLE_SET_RESET, value);
  if constexpr (!std::is_same_v<D, Tally>) set_reset_left_on = value != 0;
}
// GC 3 (Data Rotate; function select).
[[gnu::always_inline]] inline void SET_DATA_ROTATE(std::uint8_t value) {
  SET_GC_REGISTER(door, GC_DATA_ROTATE, value);
}
// GC 4 (Read Map Select).
[[gnu::always_inline]] inline void SET_READ_MAP(std::uint8_t plane) {
  SET_GC_REGISTER(door, GC_READ_MAP_SELECT, plane);
}
// GC 8 (Bit Mask).
template <typename D>
[[gnu::always_inline]] constexpr void SET_BIT_MASK(D& d, std::uint8_t mask) {
  SET_GC_REGISTER(d, GC_BIT_MASK, mask);
}
// Sequencer 2 (Map Mask).
[[gnu::always_inline]] inline void SET_MAP_MASK(std::uint8_t planes) {
  platform::PORT_OUT(SEQUENCER_INDEX, SEQUENCER_MAP_MASK);
  platform::PORT_OUT(SEQUENCER_DATA, planes);
}

// ---- Addresses and masks -----------------------------------------------------------------------

// A0000h + 80 y + x / 8 for an on-screen pixel. Computed in unsigned 32-bit arithmetic, so that
// callers may form it for any coordinates without overflow; only on-screen results are used.
constexpr std::uint32_t SCREEN_ADDRESS(std::int32_t x, std::int32_t y) {
  return VIDEO_MEMORY + static_cast<std::uint32_t>(y) * BYTES_PER_ROW +
         static_cast<std::uint32_t>(x / 8);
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
[[gnu::always_inline]] constexpr void LATCH_AND_WRITE(D& d, std::uint32_t address,
                                                      std::uint8_t value) {
  d.video_read(address);
  d.video_write(address, value);
}

// Writes the pixel whose byte is at `address` and whose bit is `mask`, inside the set/reset write.
template <typename D>
[[gnu::always_inline]] constexpr void plot_at(D& d, std::uint32_t address, std::uint8_t mask) {
  SET_BIT_MASK(d, mask);
  LATCH_AND_WRITE(d, address, 0xFF);
}
inline constexpr std::uint32_t plot_operations =
    operations_of([](auto& d) { plot_at(d, VIDEO_MEMORY, 0x80); });

// Writes pixel (x, y) through the ordinary operations inside the set/reset write: raises
// OUTSIDE_SCREEN_ERROR, writing nothing, for a pixel off the screen.
[[gnu::always_inline]] inline void PLOT(std::int64_t x, std::int64_t y) {
  if (!on_screen(x, y)) throw OUTSIDE_SCREEN_ERROR{};
  const auto x32 = static_cast<std::int32_t>(x);
  plot_at(door, SCREEN_ADDRESS(x32, static_cast<std::int32_t>(y)), PIXEL_MASK(x32));
}

// The set/reset write's opening and closing steps, between which every plane takes its bit of
// `color` for the pixels whose bits GC 8 holds. CHECK_VGA comes before the opening.
template <typename D>
[[gnu::always_inline]] constexpr void begin_set_reset(D& d, COLOR color) {
  SET_SET_RESET(d, color);
  SET_ENABLE_SET_RESET(d, 0xFF);
}
template <typename D>
[[gnu::always_inline]] constexpr void end_set_reset(D& d) {
  SET_ENABLE_SET_RESET(d, 0);
}

}  // namespace VGA_GRAPHICS::detail
