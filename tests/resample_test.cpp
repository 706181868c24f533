// Pictures resampled by area for the window and the page: checked against the area means the
// tests compute themselves (support/area_mean.hpp), at sizes above and below the picture's own,
// and at whole multiples, where the pixels must come out repeated exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "resample.hpp"
#include "support/area_mean.hpp"

namespace {

pc::Frame random_picture(int width, int height, std::uint32_t seed) {
  std::mt19937 random(seed);
  pc::Frame picture{width, height,
                    std::vector<std::uint32_t>(static_cast<std::size_t>(width) *
                                               static_cast<std::size_t>(height))};
  for (std::uint32_t& pixel : picture.pixels) pixel = random() & 0xFFFFFF;
  return picture;
}

std::uint32_t at(const pc::Frame& frame, int x, int y) {
  return frame.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                      static_cast<std::size_t>(x)];
}

TEST(Resample, EveryOutputPixelIsThePicturesMeanOverItsArea) {
  struct Case {
    int width, height;  // the picture
    int to_width, to_height;
  };
  const Case cases[] = {
      {640, 480, 390, 293},                      // a phone's width
      {640, 480, 1000, 750},                     // a fitted window
      {640, 480, 191, 143},                      // below a third
      {720, 400, 1280, 960},                     // text mode fitted, each axis its own ratio
      {720, 400, 390, 293},  {64, 48, 100, 37},  // wider and flatter
      {7, 5, 3, 11},         {640, 480, 1, 1},   // the whole picture's mean
      {1, 1, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                 std::to_string(c.to_width) + "x" + std::to_string(c.to_height));
    const pc::Frame picture = random_picture(c.width, c.height, 12345);
    frontend::Resampler resampler;
    pc::Frame shown;
    resampler.resample(picture, c.to_width, c.to_height, shown);
    ASSERT_EQ(shown.width, c.to_width);
    ASSERT_EQ(shown.height, c.to_height);
    ASSERT_EQ(shown.pixels.size(),
              static_cast<std::size_t>(c.to_width) * static_cast<std::size_t>(c.to_height));
    // Rounded to the nearest, with the weights' own rounding: within one.
    EXPECT_EQ(test::differing_from_area_means(picture, c.to_width, c.to_height, shown.pixels), 0);
    EXPECT_EQ(shown.pixels[0] >> 24, 0u);
  }
}

TEST(Resample, AWholeMultipleRepeatsEachPixelExactly) {
  const pc::Frame picture = random_picture(80, 50, 7);
  frontend::Resampler resampler;  // one for all, its weights made again as the sizes change
  for (const auto& [across, down] : {std::pair{1, 1}, {2, 2}, {3, 3}, {2, 3}, {5, 1}}) {
    SCOPED_TRACE(std::to_string(across) + " x " + std::to_string(down));
    pc::Frame shown;
    resampler.resample(picture, 80 * across, 50 * down, shown);
    int differing = 0;
    for (int y = 0; y < shown.height; ++y) {
      for (int x = 0; x < shown.width; ++x) {
        differing += at(shown, x, y) != at(picture, x / across, y / down);
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

// What nearest-neighbour sampling loses: a one-pixel line, in any row or column, shrunk to less
// than a pixel. Resampled by area it leaves at least its share of the output pixel it falls in.
TEST(Resample, EveryRowAndColumnLeavesInkWhenShrunk) {
  frontend::Resampler resampler;
  for (const int size : {390, 293, 191}) {  // 0.61, 0.46 and 0.3 of 640
    for (int line = 0; line < 640; line += 37) {
      SCOPED_TRACE(std::to_string(line) + " shrunk to " + std::to_string(size));
      for (const bool row : {true, false}) {
        pc::Frame picture{640, 640, std::vector<std::uint32_t>(640 * 640)};
        for (int k = 0; k < 640; ++k) {
          picture.pixels[static_cast<std::size_t>(row ? line * 640 + k : k * 640 + line)] =
              0xFFFFFF;
        }
        pc::Frame shown;
        resampler.resample(picture, size, size, shown);
        // It falls in one output line or two; the one with the larger share holds at least half
        // of the line's width in output pixels.
        const int where = line * size / 640;
        std::uint32_t seen = 0;
        for (int k = where; k <= std::min(where + 1, size - 1); ++k) {
          seen = std::max(seen, (row ? at(shown, size / 2, k) : at(shown, k, size / 2)) & 0xFF);
        }
        EXPECT_GE(seen, 255u * size / 640 / 2) << (row ? "row" : "column");
      }
    }
  }
}

}  // namespace
