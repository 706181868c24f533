// The viewer's picture worked out apart from its renderer, for the tests that check what it drew:
// coordinates by repeated single-precision additions of steps formed in double precision, and
// counts through the x87 where long double is its format (the renderer uses doubles only).
// Tests that include this link mandelbrot_program.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "mandelbrot/mandelbrot.hpp"

namespace test {

// The colour code (count mod 16) of every pixel of the window, row by row.
inline std::vector<int> mandelbrot_colours(float re_min, float re_max, float im_min, float im_max) {
#if MANDELBROT_HAVE_X87
  using Reference = mandelbrot::X87;
#else
  using Reference = mandelbrot::Portable;
#endif
  const auto column_step = static_cast<float>(
      (std::fabs(static_cast<double>(re_min)) + std::fabs(static_cast<double>(re_max))) / 640);
  const auto row_step = static_cast<float>(
      (std::fabs(static_cast<double>(im_min)) + std::fabs(static_cast<double>(im_max))) / 480);
  std::vector<int> colours;
  colours.reserve(640 * 480);
  float im = im_min;
  for (int y = 0; y < 480; ++y, im += row_step) {
    float re = re_min;
    for (int x = 0; x < 640; ++x, re += column_step) {
      colours.push_back(mandelbrot::escape_count<Reference>({re, im}) % 16);
    }
  }
  return colours;
}

}  // namespace test
