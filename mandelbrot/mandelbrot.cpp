// The viewer: the picture of the Mandelbrot set from -2.2 to 1.2 on the real axis and -1.6 to 1.6
// on the imaginary axis, one point per pixel, coloured by escape count modulo 16.
#include "mandelbrot/mandelbrot.hpp"

#include <cstdio>

#include "vga_graphics/vga_graphics.hpp"

namespace mandelbrot {

using VGA_GRAPHICS::COLOR;

void DRAW_MANDELBROT(float RE_MIN, float RE_MAX, float IM_MIN, float IM_MAX) {
  for_each_point(RE_MIN, RE_MAX, IM_MIN, IM_MAX, [](int x, int y, Complex c) {
    VGA_GRAPHICS::PUT_PIXEL(x, y, static_cast<COLOR>(escape_count(c) % 16));
  });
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
