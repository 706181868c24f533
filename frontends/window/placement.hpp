// Where the window puts the picture: scaled by a whole number and centred, with black bars
// around it, whatever the window's size; a window smaller than the picture shows it shrunk to
// fit, still in proportion.
#pragma once

namespace frontend {

// A rectangle of the window's output, in output pixels.
struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// Where a `width` x `height` picture goes in an output of `output_width` x `output_height` (all
// positive): the largest whole-number scale that fits, centred; shrunk in proportion, at least
// one pixel each way, when even scale 1 does not fit.
Placement place(int output_width, int output_height, int width, int height);

}  // namespace frontend
