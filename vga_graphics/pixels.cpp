// Pixels and screen clearing: one pixel at a time through the set/reset write, the whole screen a
// byte (eight pixels of all four planes) at a time, and a pixel read back plane by plane.
#include <cstdint>

#include "registers.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

using namespace detail;

void CLEAR_SCREEN(COLOR color) {
  CHECK_VGA();
  SET_SET_RESET(door, color);
  SET_BIT_MASK(door, 0xFF);
  SET_ENABLE_SET_RESET(door, 0xFF);
  // The bytes in runs of a few hundred operations.
  constexpr std::uint32_t run_bytes = 128;
  static_assert(SCREEN_BYTES % run_bytes == 0);
  for (std::uint32_t at = VIDEO_MEMORY; at < VIDEO_MEMORY + SCREEN_BYTES; at += run_bytes) {
    as_run([at](auto& d) __attribute__((always_inline)) {
      for (std::uint32_t address = at; address < at + run_bytes; ++address) {
        LATCH_AND_WRITE(d, address, 0xFF);
      }
    });
  }
  end_set_reset(door);
}

namespace {

// PUT_PIXEL's operations for an on-screen pixel: set/reset on, the pixel, set/reset off.
template <typename D>
[[gnu::always_inline]] constexpr void put_pixel_on_screen(D& d, std::int32_t x, std::int32_t y,
                                                          COLOR color) {
  begin_set_reset(d, color);
  plot_at(d, SCREEN_ADDRESS(x, y), PIXEL_MASK(x));
  end_set_reset(d);
}
constexpr std::uint32_t put_pixel_operations =
    operations_of([](auto& d) { put_pixel_on_screen(d, 0, 0, COLOR::BLACK); });

// The same through the ordinary operations, out of line, so that a caller's loop may take
// PUT_PIXEL in.
[[gnu::noinline]] void put_pixel_ordinary(std::int32_t x, std::int32_t y, COLOR color) {
  put_pixel_on_screen(door, x, y, color);
}

}  // namespace

// The viewer calls this once per pixel of its picture: four register writes, one latch read and
// one byte write, nothing more.
void PUT_PIXEL(std::int32_t x, std::int32_t y, COLOR color) {
  CHECK_VGA();
  if (!on_screen(x, y)) {
    begin_set_reset(door, color);
    throw OUTSIDE_SCREEN_ERROR{};  // leaving GC 1 at FFh
  }
  if (platform::Grant grant{put_pixel_operations}) {
    if (grant.bound()) {
      auto run = grant.bound_run();
      put_pixel_on_screen(run, x, y, color);
    } else {
      put_pixel_on_screen(grant, x, y, color);
    }
  } else {
    put_pixel_ordinary(x, y, color);
  }
}

COLOR GET_PIXEL(std::int32_t x, std::int32_t y) {
  const std::uint32_t address = SCREEN_ADDRESS(x, y);
  const std::uint8_t mask = PIXEL_MASK(x);
  unsigned result = 0;
  CHECK_VGA();
  // Off the screen the address may lie anywhere; refuse before anything is read.
  if (!on_screen(x, y)) throw OUTSIDE_SCREEN_ERROR{};
  SET_BIT_MASK(door, 0xFF);
  for (std::uint8_t plane = 4; plane-- > 0;) {  // planes 3, 2, 1, 0: colour bits 3 to 0
    result <<= 1;
    SET_READ_MAP(plane);
    if ((platform::VIDEO_READ(address) & mask) != 0) result |= 1u;
  }
  return static_cast<COLOR>(result);
}

}  // namespace VGA_GRAPHICS
