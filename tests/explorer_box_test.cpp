// The box a drag draws over the explorer's picture: its outline's pixels XORed with colour 15,
// each once, nothing else touched, and the picture back as it was when it is drawn again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "explorer/box.hpp"
#include "support/machine_fixture.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using ExplorerBox = test::VgaModeTest;

TEST_F(ExplorerBox, OutlinesXorOnceAndComeAway) {
  const explorer::XorBox box;
  struct Case {
    std::int32_t x1, y1, x2, y2;
  } const cases[] = {
      {10, 20, 10, 20},      // one pixel
      {3, 7, 300, 7},        // one row
      {5, 1, 5, 463},        // one column
      {100, 100, 101, 101},  // two by two: corners only
      {200, 300, 50, 40},    // corners in the other order
      {0, 0, 638, 478},      // as far as a screen buffer goes
      {1, 2, 637, 477},      // every length of strip, ends mid-byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " " + std::to_string(c.x2) +
                 "," + std::to_string(c.y2));
    scramble(static_cast<std::uint32_t>(c.x1 * 7 + c.y2));
    const test::Screen before = screen();
    box.draw(c.x1, c.y1, c.x2, c.y2);
    const test::Screen drawn = screen();
    const std::int32_t left = std::min(c.x1, c.x2), right = std::max(c.x1, c.x2);
    const std::int32_t top = std::min(c.y1, c.y2), bottom = std::max(c.y1, c.y2);
    int wrong = 0;
    for (std::int32_t y = 0; y < 480; ++y) {
      for (std::int32_t x = 0; x < 640; ++x) {
        const bool inside = x >= left && x <= right && y >= top && y <= bottom;
        const bool edge = inside && (x == left || x == right || y == top || y == bottom);
        wrong += drawn.pixel(x, y) != (edge ? before.pixel(x, y) ^ 15 : before.pixel(x, y));
      }
    }
    EXPECT_EQ(0, wrong);
    box.draw(c.x2, c.y2, c.x1, c.y1);
    EXPECT_TRUE(screen() == before) << "drawn again, the box leaves the picture as it was";
  }
}

TEST_F(ExplorerBox, ACornerOffTheScreenIsRefused) {
  const explorer::XorBox box;
  EXPECT_THROW(box.draw(0, 0, 639, 10), VGA_GRAPHICS::OUTSIDE_SCREEN_ERROR);
  EXPECT_THROW(box.draw(0, 0, 10, 479), VGA_GRAPHICS::OUTSIDE_SCREEN_ERROR);
}

}  // namespace
