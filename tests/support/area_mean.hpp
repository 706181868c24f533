// A picture shown at another size as the mean over each output pixel's area: computed directly,
// in two dimensions and in double precision, as the tests' own account of what resampling by
// area shows (frontends/resample.hpp does it apart, in fixed point and one axis at a time).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/vga/vga.hpp"

namespace test {

// Channel `shift` (16 red, 8 green, 0 blue) of output pixel (i, o) of `picture` shown at
// width x height: each picture pixel weighted by the area it shares with the output pixel.
inline double area_mean(const pc::Frame& picture, int width, int height, int i, int o, int shift) {
  const double sx = static_cast<double>(picture.width) / width;
  const double sy = static_cast<double>(picture.height) / height;
  const double left = i * sx;
  const double right = (i + 1) * sx;
  const double top = o * sy;
  const double bottom = (o + 1) * sy;
  double sum = 0;
  for (int y = static_cast<int>(top); y < picture.height && y < bottom; ++y) {
    const double dy = std::min<double>(y + 1, bottom) - std::max<double>(y, top);
    for (int x = static_cast<int>(left); x < picture.width && x < right; ++x) {
      const double dx = std::min<double>(x + 1, right) - std::max<double>(x, left);
      const std::uint32_t pixel =
          picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                         static_cast<std::size_t>(x)];
      sum += dx * dy * static_cast<double>(pixel >> shift & 0xFF);
    }
  }
  return sum / (sx * sy);
}

// How many pixels of `shown` (width x height, 0x00RRGGBB) differ by more than `tolerance` in a
// channel from `picture`'s area means.
inline int differing_from_area_means(const pc::Frame& picture, int width, int height,
                                     const std::vector<std::uint32_t>& shown,
                                     double tolerance = 1.0) {
  int differing = 0;
  for (int o = 0; o < height; ++o) {
    for (int i = 0; i < width; ++i) {
      const std::uint32_t pixel =
          shown[static_cast<std::size_t>(o) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(i)];
      for (const int shift : {16, 8, 0}) {
        const double expected = area_mean(picture, width, height, i, o, shift);
        const auto got = static_cast<double>(pixel >> shift & 0xFF);
        if (got - expected > tolerance || expected - got > tolerance) {
          ++differing;
          break;
        }
      }
    }
  }
  return differing;
}

}  // namespace test
