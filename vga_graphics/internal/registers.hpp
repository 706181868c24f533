// The adapter registers, address and mask helpers and the set/reset write that every drawing
// operation of the library is built from.
#pragma once

#include <cstdint>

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

// ---- The two ways to the machine
// ----------------------------------------------------------------- The helpers below take the
// operations they make from Ops: COUNTED, the ordinary operations, or PLAIN, the entries of a plain
// run that the machine granted (platform::PLAIN_RUN), for a run whose operations the caller knows.
// Both make the same operations; where the compiler sees the machine, a plain run has no rare path
// to rejoin.
struct COUNTED {
  [[gnu::always_inline]] static void PORT_OUT(std::uint16_t port, std::uint8_t value) {
    platform::PORT_OUT(port, value);
  }
  [[gnu::always_inline]] static std::uint8_t VIDEO_READ(std::uint32_t address) {
    return platform::VIDEO_READ(address);
  }
  [[gnu::always_inline]] static void VIDEO_WRITE(std::uint32_t address, std::uint8_t value) {
    platform::VIDEO_WRITE(address, value);
  }
};
struct PLAIN {
  [[gnu::always_inline]] static void PORT_OUT(std::uint16_t port, std::uint8_t value) {
    platform::PLAIN_PORT_OUT(port, value);
  }
  [[gnu::always_inline]] static std::uint8_t VIDEO_READ(std::uint32_t address) {
    return platform::PLAIN_VIDEO_READ(address);
  }
  [[gnu::always_inline]] static void VIDEO_WRITE(std::uint32_t address, std::uint8_t value) {
    platform::PLAIN_VIDEO_WRITE(address, value);
  }
};

// ---- Register setters: the index to the index port, then the value to the data port ----------

template <typename Ops = COUNTED>
[[gnu::always_inline]] inline void SET_GC_REGISTER(std::uint8_t index, std::uint8_t value) {
  Ops::PORT_OUT(GC_INDEX, index);
  Ops::PORT_OUT(GC_DATA, value);
}

// GC 0 (Set/Reset): the colour code, unchanged (BORDER goes in as 10h and draws colour 0).
template <typename Ops = COUNTED>
[[gnu::always_inline]] inline void SET_SET_RESET(COLOR color) {
  SET_GC_REGISTER<Ops>(GC_SET_RESET, static_cast<std::uint8_t>(color));
}
// GC 1 (Enable Set/Reset); the library remembers whether it left it on.
template <typename Ops = COUNTED>
[[gnu::always_inline]] inline void SET_ENABLE_SET_RESET(std::uint8_t value) {
  SET_GC_REGISTER<Ops>(GC_ENABLE_SET_RESET, value);
  ENABLE_SET_RESET_ON = value != 0;
}
// GC 3 (Data Rotate; function select).
[[gnu::always_inline]] inline void SET_DATA_ROTATE(std::uint8_t value) {
  SET_GC_REGISTER(GC_DATA_ROTATE, value);
}
// GC 4 (Read Map Select).
[[gnu::always_inline]] inline void SET_READ_MAP(std::uint8_t plane) {
  SET_GC_REGISTER(GC_READ_MAP_SELECT, plane);
}
// GC 8 (Bit Mask).
template <typename Ops = COUNTED>
[[gnu::always_inline]] inline void SET_BIT_MASK(std::uint8_t mask) {
  SET_GC_REGISTER<Ops>(GC_BIT_MASK, mask);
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

// ---- Video memory -------------------------------------------------------------------------------

// Loads the latches from `address`, then writes `value` there: the bits GC 8 leaves clear keep
// the latched pixels.
template <typename Ops = COUNTED>
[[gnu::always_inline]] inline void LATCH_AND_WRITE(std::uint32_t address, std::uint8_t value) {
  static_cast<void>(Ops::VIDEO_READ(address));
  Ops::VIDEO_WRITE(address, value);
}

// True when (x, y) is on the screen; the unsigned comparison makes negative coordinates fail.
constexpr bool ON_SCREEN(std::int32_t x, std::int32_t y) {
  return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(SCREEN_WIDTH) &&
         static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(SCREEN_HEIGHT);
}

// Writes one pixel inside the set/reset write: raises OUTSIDE_SCREEN_ERROR, writing nothing, for
// a pixel off the screen.
// Its four operations are a plain run where the machine grants one.
inline constexpr std::uint32_t PLOT_OPERATIONS = 4;
template <typename Ops>
[[gnu::always_inline]] inline void PLOT_ON_SCREEN(std::int32_t x, std::int32_t y) {
  SET_BIT_MASK<Ops>(PIXEL_MASK(x));
  LATCH_AND_WRITE<Ops>(SCREEN_ADDRESS(x, y), 0xFF);
}
[[gnu::always_inline]] inline void PLOT(std::int32_t x, std::int32_t y) {
  if (!ON_SCREEN(x, y)) throw OUTSIDE_SCREEN_ERROR{};
  if (platform::PLAIN_RUN(PLOT_OPERATIONS)) {
    PLOT_ON_SCREEN<PLAIN>(x, y);
  } else {
    PLOT_ON_SCREEN<COUNTED>(x, y);
  }
}

// The set/reset write's opening and closing steps, between which every plane takes its bit of
// `color` for the pixels whose bits GC 8 holds. CHECK_VGA comes before the opening.
template <typename Ops = COUNTED>
[[gnu::always_inline]] inline void BEGIN_SET_RESET(COLOR color) {
  SET_SET_RESET<Ops>(color);
  SET_ENABLE_SET_RESET<Ops>(0xFF);
}
template <typename Ops = COUNTED>
[[gnu::always_inline]] inline void END_SET_RESET() {
  SET_ENABLE_SET_RESET<Ops>(0);
}

}  // namespace VGA_GRAPHICS::detail
