// Where the window puts the picture: 4:3, as on the monitor of its day, at the largest whole
// horizontal scale that fits, centred, and shrunk, still 4:3, when the window is smaller than
// the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "window/placement.hpp"

namespace {

using frontend::Placement;

struct Case {
  int output_width, output_height;  // the window's output
  int width, height;                // the frame
  Placement expected;
};

std::string describe(const Case& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
         std::to_string(c.output_width) + "x" + std::to_string(c.output_height);
}

TEST(WindowPlacement, LargestWholeScaleThatFitsCentred) {
  const Case cases[] = {
      {640, 480, 640, 480, {0, 0, 640, 480}},        // exactly the picture
      {1280, 960, 640, 480, {0, 0, 1280, 960}},      // exactly twice
      {1279, 959, 640, 480, {319, 239, 640, 480}},   // a pixel short of twice: once
      {1000, 1100, 640, 480, {180, 310, 640, 480}},  // bars on all sides
      {1500, 1000, 640, 480, {110, 20, 1280, 960}},  // the height limits: bars left and right
      {1920, 1080, 640, 480, {320, 60, 1280, 960}},  // a wide desktop
      {2560, 1440, 640, 480, {320, 0, 1920, 1440}},  // three times
      {641, 481, 640, 480, {0, 0, 640, 480}},        // odd leftovers go right and down
      // 720 x 400 text: rows 1.35 times as tall as a pixel is wide.
      {1280, 960, 720, 400, {280, 210, 720, 540}},   // once (1280 / 720)
      {1440, 1080, 720, 400, {0, 0, 1440, 1080}},    // twice, exactly
      {1920, 1080, 720, 400, {240, 0, 1440, 1080}},  // a wide desktop
      {1440, 1079, 720, 400, {360, 269, 720, 540}},  // a row short of twice: once
      // The EGA's 640 x 350 text and 320 x 200 fill the same 4:3 shape.
      {1280, 960, 640, 350, {0, 0, 1280, 960}},
      {1280, 960, 320, 200, {0, 0, 1280, 960}},  // four times across
      {1000, 1000, 320, 200, {20, 140, 960, 720}},
      {1000, 1000, 642, 400, {179, 259, 642, 482}},  // 481.5 rows: to the nearest, 482
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c));
    EXPECT_EQ(frontend::place(c.output_width, c.output_height, c.width), c.expected);
  }
}

TEST(WindowPlacement, SmallerThanThePictureShrinksInProportion) {
  const Case cases[] = {
      {320, 240, 640, 480, {0, 0, 320, 240}},     // half, both ways at once
      {500, 300, 640, 480, {50, 0, 400, 300}},    // the height limits
      {400, 1000, 640, 480, {0, 350, 400, 300}},  // the width limits
      {639, 480, 640, 480, {0, 0, 639, 479}},     // a pixel too narrow: 479.25 rows, to 479
      {700, 400, 720, 400, {83, 0, 533, 400}},    // 533.33 columns for 400 rows, to 533
      {1, 1000, 640, 480, {0, 499, 1, 1}},        // never less than a pixel
      {1000, 1, 640, 480, {499, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c));
    EXPECT_EQ(frontend::place(c.output_width, c.output_height, c.width), c.expected);
  }
}

TEST(WindowPlacement, FittedFillsTheWindowOneWayIn4By3) {
  const Case cases[] = {
      {1280, 960, 640, 480, {0, 0, 1280, 960}},      // twice: the same as whole
      {1000, 1100, 640, 480, {0, 175, 1000, 750}},   // the width limits
      {1500, 1000, 640, 480, {83, 0, 1333, 1000}},   // the height limits: 1333.33 to 1333
      {1280, 960, 720, 400, {0, 0, 1280, 960}},      // text mode fills the default window
      {1920, 1080, 720, 400, {240, 0, 1440, 1080}},  // and the desktop's height
      {500, 300, 640, 480, {50, 0, 400, 300}},       // smaller than the picture, as whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c));
    EXPECT_EQ(frontend::place(c.output_width, c.output_height, c.width, frontend::Scaling::fit),
              c.expected);
  }
}

// For every window size up to three times the picture, for the frames of the modes and either
// way of scaling: inside the window, centred to the pixel, 4:3 to the pixel, and as large as the
// rule allows.
TEST(WindowPlacement, EveryWindowSizeKeepsThePictureInsideCentredAndFourByThree) {
  for (const auto& [width, height] : {std::array<int, 2>{720, 400}, {640, 350}, {640, 480}}) {
    const int shown = width * 3 / 4;  // the height of the picture at scale 1
    for (int output_width = 1; output_width <= 3 * width; output_width += 7) {
      for (int output_height = 1; output_height <= 3 * shown; output_height += 5) {
        for (const auto scaling : {frontend::Scaling::whole, frontend::Scaling::fit}) {
          const Placement at = frontend::place(output_width, output_height, width, scaling);
          SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " in " +
                       std::to_string(output_width) + "x" + std::to_string(output_height) +
                       (scaling == frontend::Scaling::fit ? ", fitted" : ", whole"));
          ASSERT_GE(at.x, 0);
          ASSERT_GE(at.y, 0);
          ASSERT_LE(at.x + at.width, output_width);
          ASSERT_LE(at.y + at.height, output_height);
          ASSERT_LE(std::abs(at.x - (output_width - at.x - at.width)), 1);
          ASSERT_LE(std::abs(at.y - (output_height - at.y - at.height)), 1);
          // 4:3 within half a pixel each way.
          ASSERT_LE(std::abs(4 * at.height - 3 * at.width), 3);
          const int scale = std::min(output_width / width, output_height / shown);
          if (scale >= 1 && scaling == frontend::Scaling::whole) {
            ASSERT_EQ(at.width, scale * width);
            ASSERT_EQ(at.height, scale * shown);
          } else {
            // One side fills the window.
            ASSERT_TRUE(at.width == output_width || at.height == output_height);
            ASSERT_GE(at.width, 1);
            ASSERT_GE(at.height, 1);
          }
        }
      }
    }
  }
}

}  // namespace

// The pointer's way back: the frame pixel under an output pixel, worked out by hand from where
// each frame pixel is drawn; beside the picture, the nearest pixel of its edge.
TEST(WindowPlacement, OutputPixelsBackToFramePixels) {
  struct Back {
    Placement at;
    int width, height;  // the frame
    int x, y;           // in the output
    frontend::FramePixel expected;
  };
  const Back cases[] = {
      {{0, 0, 640, 480}, 640, 480, 0, 0, {0, 0}},
      {{0, 0, 640, 480}, 640, 480, 639, 479, {639, 479}},
      {{0, 0, 1280, 960}, 640, 480, 201, 101, {100, 50}},    // twice: 2 x 2 output pixels each
      {{0, 0, 1280, 960}, 640, 480, 1279, 959, {639, 479}},  // the last output pixel
      {{320, 60, 1280, 960}, 640, 480, 320, 60, {0, 0}},     // a wide desktop's bars
      {{320, 60, 1280, 960}, 640, 480, 100, 500, {0, 220}},  // on the left bar: the left edge
      {{320, 60, 1280, 960}, 640, 480, 1900, 10, {639, 0}},  // right of it and above
      {{320, 60, 1280, 960}, 640, 480, 1599, 1019, {639, 479}},
      {{320, 60, 1280, 960}, 640, 480, 1600, 1020, {639, 479}},  // just past the picture
      // 720 x 400 text shown 1440 x 1080: 2 output pixels across a frame pixel, 2.7 down.
      {{240, 0, 1440, 1080}, 720, 400, 240 + 2 * 9, 27, {9, 10}},
      {{240, 0, 1440, 1080}, 720, 400, 240 + 19, 26, {9, 9}},
      // Shrunk to half: every second frame pixel shown, the one under each output pixel's centre.
      {{0, 0, 320, 240}, 640, 480, 10, 20, {21, 41}},
      {{0, 0, 320, 240}, 640, 480, 319, 239, {639, 479}},
  };
  for (const Back& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    EXPECT_EQ(frontend::pixel_at(c.at, c.width, c.height, c.x, c.y), c.expected);
  }
}
