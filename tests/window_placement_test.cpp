// Where the window puts the picture: the largest whole scale that fits, centred, and shrunk in
// proportion when the window is smaller than the picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "window/placement.hpp"

namespace {

using frontend::Placement;

struct Case {
  int output_width, output_height;  // the window's output
  int width, height;                // the picture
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
      {1280, 960, 640, 350, {0, 130, 1280, 700}},    // text mode's frame in the same window
      {1280, 960, 320, 200, {0, 80, 1280, 800}},     // four times
      {641, 481, 640, 480, {0, 0, 640, 480}},        // odd leftovers go right and down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c));
    EXPECT_EQ(frontend::place(c.output_width, c.output_height, c.width, c.height), c.expected);
  }
}

TEST(WindowPlacement, SmallerThanThePictureShrinksInProportion) {
  const Case cases[] = {
      {320, 240, 640, 480, {0, 0, 320, 240}},     // half, both ways at once
      {500, 300, 640, 480, {50, 0, 400, 300}},    // the height limits
      {400, 1000, 640, 480, {0, 350, 400, 300}},  // the width limits
      {639, 480, 640, 480, {0, 0, 639, 479}},     // a pixel too narrow: 479.25 rows, rounded down
      {1, 1000, 640, 480, {0, 499, 1, 1}},        // never less than a pixel
      {1000, 1, 640, 480, {499, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c));
    EXPECT_EQ(frontend::place(c.output_width, c.output_height, c.width, c.height), c.expected);
  }
}

// For every window size up to three times the picture: inside the window, centred to the pixel,
// in the picture's proportions, and as large as the rule allows.
TEST(WindowPlacement, EveryWindowSizeKeepsThePictureInsideCentredAndInProportion) {
  constexpr int width = 640;
  constexpr int height = 350;
  for (int output_width = 1; output_width <= 3 * width; output_width += 7) {
    for (int output_height = 1; output_height <= 3 * height; output_height += 5) {
      const Placement at = frontend::place(output_width, output_height, width, height);
      SCOPED_TRACE(std::to_string(output_width) + "x" + std::to_string(output_height));
      ASSERT_GE(at.x, 0);
      ASSERT_GE(at.y, 0);
      ASSERT_LE(at.x + at.width, output_width);
      ASSERT_LE(at.y + at.height, output_height);
      ASSERT_LE(std::abs(at.x - (output_width - at.x - at.width)), 1);
      ASSERT_LE(std::abs(at.y - (output_height - at.y - at.height)), 1);
      const int scale = std::min(output_width / width, output_height / height);
      if (scale >= 1) {
        ASSERT_EQ(at.width, scale * width);
        ASSERT_EQ(at.height, scale * height);
      } else {
        // One side fills the window; the other is the proportional length, rounded down.
        ASSERT_TRUE(at.width == output_width || at.height == output_height);
        ASSERT_GE(at.width, 1);
        ASSERT_GE(at.height, 1);
        ASSERT_LE(std::abs(at.width * height - at.height * width), std::max(width, height));
      }
    }
  }
}

}  // namespace
