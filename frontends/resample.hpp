// A picture shown at a size that is not a whole multiple of its own: resampled by area. Each
// output pixel is the average of the picture over the rectangle it covers, every picture pixel
// weighted by how much of that rectangle it fills. So every row and column of the picture counts
// at any size (a one-pixel line shrunk to a third still shows, faintly), a picture enlarged by a
// whole number is its pixels repeated exactly, and one enlarged by any other number has sharp
// pixels with one blended output pixel where two meet. The window and the page show pictures
// through it wherever they do not repeat whole pixels. Plain arithmetic on 0x00RRGGBB pixels: no
// display library behind it.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/vga/vga.hpp"

namespace frontend {

class Resampler {
 public:
  // `out` becomes `picture` (its pixels 0x00RRGGBB) resampled to `width` x `height` (both
  // positive), each channel rounded to the nearest value. The weights are kept for the next
  // picture of the same sizes.
  void resample(const pc::Frame& picture, int width, int height, pc::Frame& out);

 private:
  // How one axis maps: output pixel i is the sum over its taps of weight * picture pixel, the
  // weights in 1/65536 and summing to 65536 exactly.
  struct Axis {
    int from = 0;
    int to = 0;
    std::vector<std::uint32_t> first;   // per output pixel: its first picture pixel
    std::vector<std::uint32_t> taps;    // per output pixel and one more: where its weights start
    std::vector<std::uint32_t> weight;  // every output pixel's weights, in order
    void build(int from_size, int to_size);
  };

  Axis across_;
  Axis down_;
  std::vector<std::uint16_t> rows_;  // the picture's rows resampled across, in 1/256
  std::vector<std::uint32_t> sums_;  // one output row's channels, summed down
};

}  // namespace frontend
