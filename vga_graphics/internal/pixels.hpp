// Pixels and screen clearing, for any machine class M: one pixel at a time through the set/reset
// write, the whole screen a byte (eight pixels of all four planes) at a time, and a pixel read
// back plane by plane.
#pragma once

#include <cstdint>

#include "registers.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS::detail {

template <class M>
[[gnu::flatten, gnu::noinline]] void clear_screen(M& machine, COLOR color) {
  check_vga();
  in_runs(
      machine, SCREEN_BYTES, operations_of([](auto& d) { LATCH_AND_WRITE(d, VIDEO_MEMORY, 0xFF); }),
      [&](auto& d) {
        SET_SET_RESET(d, color);
        SET_BIT_MASK(d, 0xFF);
        SET_ENABLE_SET_RESET(d, 0xFF);
      },
      [address = VIDEO_MEMORY](auto& d) mutable { LATCH_AND_WRITE(d, address++, 0xFF); },
      [](auto& d) { end_set_reset(d); });
}

// PUT_PIXEL for a pixel off the screen: the set/reset write opened, then OUTSIDE_SCREEN_ERROR,
// leaving GC 1 at FFh. Out of the way of the pixels on the screen.
template <class M>
[[gnu::noinline, gnu::cold]] void put_pixel_off_screen(M& machine, COLOR color) {
  as_run(machine, [&](auto& d) { begin_set_reset(d, color); });
  raise_outside_screen();
}

// The viewer calls this once per pixel of its picture: four register writes, one latch read and
// one byte write, nothing more.
template <class M>
[[gnu::flatten, gnu::noinline]] void put_pixel(M& machine, std::int32_t x, std::int32_t y,
                                               COLOR color) {
  check_vga();
  if (!on_screen(x, y)) [[unlikely]]
    return put_pixel_off_screen(machine, color);
  as_lone_run(
      machine,
      [](auto& d, std::uint32_t address, std::uint8_t mask, COLOR colour) {
        begin_set_reset(d, colour);
        plot_at(d, address, mask);
        end_set_reset(d);
      },
      SCREEN_ADDRESS(x, y), PIXEL_MASK(x), color);
}

template <class M>
[[gnu::flatten, gnu::noinline]] COLOR get_pixel(M& machine, std::int32_t x, std::int32_t y) {
  const std::uint32_t address = SCREEN_ADDRESS(x, y);
  const std::uint8_t mask = PIXEL_MASK(x);
  check_vga();
  // Off the screen the address may lie anywhere; refuse before anything is read.
  if (!on_screen(x, y)) raise_outside_screen();
  return as_lone_run(
      machine,
      [](auto& d, std::uint32_t at, std::uint8_t bit) {
        unsigned bits = 0;
        SET_BIT_MASK(d, 0xFF);
        for (std::uint8_t plane = 4; plane-- > 0;) {  // planes 3, 2, 1, 0: colour bits 3 to 0
          bits <<= 1;
          SET_READ_MAP(d, plane);
          if ((d.video_read(at) & bit) != 0) bits |= 1u;
        }
        return static_cast<COLOR>(bits);
      },
      address, mask);
}

}  // namespace VGA_GRAPHICS::detail
