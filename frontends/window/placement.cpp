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

}  // namespace frontend
