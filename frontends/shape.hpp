// The shape a frame had on the monitor of its day. Whatever its number of pixels, a video mode
// filled a 4:3 screen, so a frame of W x H pixels is shown 4:3: each pixel (W * 3/4) / H times as
// tall as it is wide. Square for 640 x 480; 1.35 times as tall for text mode's 720 x 400; 1.2 for
// 320 x 200. The window and the page show frames in this shape (720 x 400 at twice its width:
// 1440 x 1080), and screenshots keep their W x H pixels with this aspect recorded in them. Plain
// arithmetic: no display library behind it.
#pragma once

#include <cstdint>
#include <numeric>

namespace frontend {

// A pixel's shape as a ratio in lowest terms: `height` units tall for every `width` units wide;
// 1 : 1 for square pixels.
struct PixelAspect {
  std::int64_t width = 1;
  std::int64_t height = 1;
  friend bool operator==(const PixelAspect&, const PixelAspect&) = default;
};

// How the window and the page size the picture in the space they have, always in this shape:
// `fit` fills the space at any scale, the picture resampled by area (resample.hpp) so that every
// pixel counts; `whole` takes the largest whole number of output pixels across a picture pixel,
// each pixel repeated (rows to the nearest), and resamples only where not even one fits.
enum class Scaling { fit, whole };

// The pixel of a `frame_width` x `frame_height` frame (both positive) shown 4:3: its height
// over its width is (frame_width * 3/4) / frame_height = 3 * frame_width : 4 * frame_height.
constexpr PixelAspect pixel_aspect(int frame_width, int frame_height) {
  const std::int64_t tall = 3 * std::int64_t{frame_width};
  const std::int64_t wide = 4 * std::int64_t{frame_height};
  const std::int64_t common = std::gcd(tall, wide);
  return {wide / common, tall / common};
}

// The height of a 4:3 picture `shown_width` output pixels wide: three quarters of the width,
// rounded to the nearest output pixel.
constexpr int shown_height(int shown_width) {
  return static_cast<int>((3 * std::int64_t{shown_width} + 2) / 4);
}

// The width of a 4:3 picture `shown_height` output pixels tall, rounded to the nearest pixel.
constexpr int shown_width(int shown_height) {
  return static_cast<int>((4 * std::int64_t{shown_height} + 1) / 3);
}

}  // namespace frontend
