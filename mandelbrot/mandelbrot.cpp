// The viewer: the picture of the Mandelbrot set from -2.2 to 1.2 on the real axis and -1.6 to 1.6
// on the imaginary axis, one point per pixel, coloured by escape count modulo 16.
#include "mandelbrot/mandelbrot.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "mandelbrot/counts.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace mandelbrot {

using VGA_GRAPHICS::COLOR;

// The counts of a band of rows are worked out first, with the fastest kernel, then drawn pixel by
// pixel in the same order as ever.
void DRAW_MANDELBROT(float RE_MIN, float RE_MAX, float IM_MIN, float IM_MAX) {
  constexpr int BAND = 16;
  static_assert(SCREEN_HEIGHT % BAND == 0);
  const WindowGrid grid = window_grid(RE_MIN, RE_MAX, IM_MIN, IM_MAX);
  const Kernel kernel = fastest_kernel();
  std::array<std::uint32_t, std::size_t{SCREEN_WIDTH} * BAND> counts;
  for (int top = 0; top < SCREEN_HEIGHT; top += BAND) {
    grid_counts(grid.re, std::span(grid.im).subspan(static_cast<std::size_t>(top), BAND), counts,
                kernel, Cycles::DETECT);
    for (int y = top; y < top + BAND; ++y) {
      const std::uint32_t* row = counts.data() + static_cast<std::size_t>((y - top) * SCREEN_WIDTH);
      for (int x = 0; x < SCREEN_WIDTH; ++x) {
        VGA_GRAPHICS::PUT_PIXEL(x, y, static_cast<COLOR>(row[x] % 16));
      }
    }
  }
}

void WAIT_FOR_ENTER() {
  VGA_GRAPHICS::PUT_TEXT(200, 464, COLOR::WHITE, "Press <Enter> to return to DOS");
  while ((VGA_GRAPHICS::GET_KEY() & 0xFF) != 0x0D) {
  }
}

void MANDELBROT() {
  try {
    VGA_GRAPHICS::INIT_VGA();
    DRAW_MANDELBROT(-2.2f, 1.2f, -1.6f, 1.6f);
    WAIT_FOR_ENTER();
    VGA_GRAPHICS::CLOSE_VGA();
  } catch (const VGA_GRAPHICS::NO_VGA_ERROR&) {
    std::fputs("Couldn't switch to VGA mode\n", stdout);
  }
}

}  // namespace mandelbrot
