// MANDELBROT: the viewer's main procedure and its renderer.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "mandelbrot/arithmetic.hpp"

namespace mandelbrot {

// The whole run: enters VGA mode, draws the set, prompts, waits for Enter, leaves VGA mode. When
// the adapter cannot be put into mode 12h it writes "Couldn't switch to VGA mode" on standard
// output instead; every other error leaves it.
void MANDELBROT();

// Sets every pixel of the screen to the colour of its point of the window of the complex plane:
// one PUT_PIXEL per pixel, row by row from the top, in the COLOR whose code is the point's
// escape_count mod 16; the points are those of for_each_point. Raises NOT_IN_VGA_ERROR out of VGA
// mode, from the first PUT_PIXEL.
void DRAW_MANDELBROT(float RE_MIN, float RE_MAX, float IM_MIN, float IM_MAX);

// Draws "Press <Enter> to return to DOS" at (200, 464) in WHITE, then reads keystrokes until one
// has the character code 0Dh.
void WAIT_FOR_ENTER();

inline constexpr int SCREEN_WIDTH = 640;
inline constexpr int SCREEN_HEIGHT = 480;
inline constexpr int MAX_ITERATIONS = 128;
// 2.21 as a float: 2.2100000381...
inline constexpr float ESCAPE_LIMIT = bit_cast<float>(std::uint32_t{0x400D70A4});

// True when a component of z lies beyond +-ESCAPE_LIMIT; the bounds themselves are inside, and
// so is a NaN, which compares false with both.
inline bool outside_box(Complex z) noexcept {
  return std::fabs(z.re) > ESCAPE_LIMIT || std::fabs(z.im) > ESCAPE_LIMIT;
}

// The index of the first of z_0 = c, z_(k+1) = z_k * z_k + c that lies outside the box, or
// `limit` (MAX_ITERATIONS for the viewer) when z_0 to z_(limit - 1) all lie inside.
template <class Arithmetic = Exact>
int escape_count(Complex c, int limit = MAX_ITERATIONS) noexcept {
  Complex z = c;
  for (int count = 0; count < limit; ++count) {
    if (outside_box(z)) return count;
    z = square<Arithmetic>(z) + c;
  }
  return limit;
}

// The distances between neighbouring columns and rows of a window.
struct Steps {
  float column = 0;
  float row = 0;
};

// (|RE_MIN| + |RE_MAX|) / 640 and (|IM_MIN| + |IM_MAX|) / 480, each formed with 64-bit
// intermediates and rounded to single precision once. Only the absolute values enter, so a step
// is the window's width / 640 or height / 480 only when the window contains 0 on that axis.
template <class Arithmetic = Exact>
Steps window_steps(float RE_MIN, float RE_MAX, float IM_MIN, float IM_MAX) {
  return {Arithmetic::step(RE_MIN, RE_MAX, SCREEN_WIDTH),
          Arithmetic::step(IM_MIN, IM_MAX, SCREEN_HEIGHT)};
}

// Calls visit(x, y, c) for every pixel, row by row from the top and each row from the left, with
// its point c: the real part is RE_MIN plus x single-precision additions of the column step, the
// imaginary part IM_MIN plus y additions of the row step.
template <class Arithmetic = Exact, class Visit>
void for_each_point(float RE_MIN, float RE_MAX, float IM_MIN, float IM_MAX, Visit&& visit) {
  const Steps steps = window_steps<Arithmetic>(RE_MIN, RE_MAX, IM_MIN, IM_MAX);
  float im = IM_MIN;
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    float re = RE_MIN;
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      visit(x, y, Complex{re, im});
      re += steps.column;
    }
    im += steps.row;
  }
}

}  // namespace mandelbrot
