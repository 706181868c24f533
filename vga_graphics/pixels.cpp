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
  set_set_reset(door, color);
  set_bit_mask(door, 0xFF);
  set_enable_set_reset(door, 0xFF);
  // The bytes in runs of a few hundred operations.
  constexpr std::uint32_t run_bytes = 128;
  static_assert(SCREEN_BYTES % run_bytes == 0);
  for (std::uint32_t at = VIDEO_MEMORY; at < VIDEO_MEMORY + SCREEN_BYTES; at += run_bytes) {
    as_run([at](auto& d) __attribute__((always_inline)) {
      for (std::uint32_t address = at; address < at + run_bytes; ++address) {
        latch_and_write(d, address, 0xFF);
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
  plot_at(d, screen_address(x, y), pixel_mask(x));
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
  const std::uint32_t address = screen_address(x, y);
  const std::uint8_t mask = pixel_mask(x);
  unsigned result = 0;
  CHECK_VGA();
  // Off the screen the address may lie anywhere; refuse before anything is read.
  if (!on_screen(x, y)) throw OUTSIDE_SCREEN_ERROR{};
  set_bit_mask(door, 0xFF);
  for (std::uint8_t plane = 4; plane-- > 0;) {  // planes 3, 2, 1, 0: colour bits 3 to 0
    result <<= 1;
    set_read_map(plane);
    if ((platform::VIDEO_READ(address) & mask) != 0) result |= 1u;
  }
  return static_cast<COLOR>(result);
}

}  // namespace VGA_GRAPHICS
