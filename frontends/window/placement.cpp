#include "window/placement.hpp"

#include <algorithm>

namespace frontend {

Placement place(int output_width, int output_height, int width, int height) {
  int w = width;
  int h = height;
  const int scale = std::min(output_width / width, output_height / height);
  if (scale >= 1) {
    w = width * scale;
    h = height * scale;
  } else if (output_width * height < output_height * width) {
    w = output_width;
    h = std::max(1, output_width * height / width);
  } else {
    h = output_height;
    w = std::max(1, output_height * width / height);
  }
  return {(output_width - w) / 2, (output_height - h) / 2, w, h};
}

}  // namespace frontend
