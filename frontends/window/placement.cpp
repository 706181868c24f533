#include "window/placement.hpp"

#include <algorithm>
#include <cstdint>

namespace frontend {

Placement place(int output_width, int output_height, int width, Scaling scaling) {
  int scale = scaling == Scaling::whole ? output_width / width : 0;
  while (scale >= 1 && shown_height(width * scale) > output_height) --scale;
  int w = 0;
  int h = 0;
  if (scale >= 1) {
    w = width * scale;
    h = shown_height(w);
  } else if (std::int64_t{output_width} * 3 <= std::int64_t{output_height} * 4) {
    w = output_width;
    h = std::max(1, shown_height(output_width));
  } else {
    h = output_height;
    w = std::max(1, shown_width(output_height));
  }
  return {(output_width - w) / 2, (output_height - h) / 2, w, h};
}

FramePixel pixel_at(const Placement& at, int width, int height, int x, int y) {
  // The frame pixel under output pixel p's centre, as nearest-neighbour scaling picks it: at a
  // whole scale k, every k output pixels show one frame pixel.
  const auto along = [](int p, int left, int shown, int size) {
    if (shown <= 0 || size <= 0) return 0;
    const std::int64_t offset = std::int64_t{p} - left;
    const std::int64_t pixel =
        offset < 0 ? -1 : (2 * offset + 1) * size / (2 * std::int64_t{shown});
    return static_cast<int>(std::clamp<std::int64_t>(pixel, 0, size - 1));
  };
  return {along(x, at.x, at.width, width), along(y, at.y, at.height, height)};
}

}  // namespace frontend
