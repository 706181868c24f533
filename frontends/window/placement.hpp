// Where the window puts the picture: in the shape it had on a 4:3 monitor (shape.hpp), centred,
// with black bars around it, whatever the window's size: fitted to the window, or at a whole
// horizontal scale; a window smaller than the picture shows it shrunk to fit, still 4:3.
#pragma once

#include "shape.hpp"

namespace frontend {

// A rectangle of the window's output, in output pixels.
struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// Where a frame `width` pixels wide goes in an output of `output_width` x `output_height` (all
// positive), centred: fitted, as large as the output holds in 4:3; whole, `width` times the
// largest whole scale for which it and its 4:3 height fit, and fitted when even scale 1 does
// not. At least one pixel each way. (The frame's height does not count: every frame is shown
// 4:3.)
Placement place(int output_width, int output_height, int width, Scaling scaling = Scaling::whole);

// A pixel of a frame.
struct FramePixel {
  int x = 0;
  int y = 0;
  friend bool operator==(const FramePixel&, const FramePixel&) = default;
};

// The pixel of a `width` x `height` frame shown at `at` (any size, also shrunk) that output pixel
// (x, y) falls on; a point beside the picture (on its black bars or outside the output) gives the
// nearest pixel on the picture's edge. The pointer's way back from the window to the screen.
FramePixel pixel_at(const Placement& at, int width, int height, int x, int y);

}  // namespace frontend
