// Circles on the modelled PC: the pixels in the order written with their masks, the shape for
// small and large radii, zero and negative radii, circles that touch the edges, and those that
// leave the screen, with the writes made before the first off-screen point and the state left.
//
// Expected pixel sequences come from the scan worked through by hand: the pixels around (100, 100)
// for r = 1 to 3 and the pass points (X, Y) for r = 4 to 6, each point written with its mirror
// images in the order (+X, +Y), (+X, -Y), (-X, +Y), (-X, -Y) after the two points on the centre
// row. Byte addresses and masks come from the adapter's layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "support/machine_fixture.hpp"
#include "support/screen.hpp"
#include "support/traffic.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;
using test::mask_of;
using test::MAX_INT32;
using test::MIN_INT32;
using test::Pixel;
using test::same_screen;
using test::same_traffic;
using test::Screen;
using test::SET_RESET_ALL_PLANES;
using test::Traffic;

bool on_screen(const Pixel& p) { return p.x >= 0 && p.x < 640 && p.y >= 0 && p.y < 480; }

// The pass points (X, Y) of the small radii, worked through the scan by hand.
const std::vector<std::pair<int, int>>& pass_points(int r) {
  static const std::vector<std::vector<std::pair<int, int>>> table = {
      {},
      {{0, 1}},
      {{0, 2}, {1, 2}, {2, 1}},
      {{0, 3}, {1, 3}, {2, 2}, {3, 1}},
      {{0, 4}, {1, 4}, {2, 3}, {3, 3}, {4, 2}, {5, 1}},
      {{0, 5}, {1, 5}, {2, 5}, {3, 4}, {4, 3}, {5, 2}, {6, 1}},
      // In the seventh pass step 2 lowers Y to 2 and leaves
      // D = 6 = X, so step 3, which needs D < X, keeps X at 6 for the eighth pass.
      {{0, 6}, {1, 6}, {2, 6}, {3, 5}, {4, 5}, {5, 4}, {6, 3}, {6, 2}, {7, 1}},
  };
  return table.at(static_cast<std::size_t>(r));
}

// Every point a circle of radius 0 to 6 writes, in order, on or off the screen.
std::vector<Pixel> circle_points(std::int64_t cx, std::int64_t cy, int r) {
  std::vector<Pixel> points = {{cx + r, cy}, {cx - r, cy}};
  for (const auto& [X, Y] : pass_points(r)) {
    points.insert(points.end(),
                  {{cx + X, cy + Y}, {cx + X, cy - Y}, {cx - X, cy + Y}, {cx - X, cy - Y}});
  }
  return points;
}

class CirclesTest : public test::VgaModeTest {
 protected:
  int writes() const {
    return static_cast<int>(std::count_if(traced().begin(), traced().end(), [](const auto& line) {
      return line.starts_with("write ");
    }));
  }
};

// ---- Circles on the screen ----------------------------------------------------------------------

TEST_F(CirclesTest, SmallCirclesWriteTheirPixelsInScanOrder) {
  struct Case {
    std::int32_t r;
    std::vector<Pixel> pixels;
    int distinct;
  };
  const std::vector<Case> cases = {
      {1, {{101, 100}, {99, 100}, {100, 101}, {100, 99}, {100, 101}, {100, 99}}, 4},
      {2,
       {{102, 100},
        {98, 100},
        {100, 102},
        {100, 98},
        {100, 102},
        {100, 98},
        {101, 102},
        {101, 98},
        {99, 102},
        {99, 98},
        {102, 101},
        {102, 99},
        {98, 101},
        {98, 99}},
       12},
      {3,
       {{103, 100},
        {97, 100},
        {100, 103},
        {100, 97},
        {100, 103},
        {100, 97},
        {101, 103},
        {101, 97},
        {99, 103},
        {99, 97},
        {102, 102},
        {102, 98},
        {98, 102},
        {98, 98},
        {103, 101},
        {103, 99},
        {97, 101},
        {97, 99}},
       16},
      {4, circle_points(100, 100, 4), 24},
      {5, circle_points(100, 100, 5), 28},
      {6, circle_points(100, 100, 6), 36},
      {0, {{100, 100}, {100, 100}}, 1},  // the centre, twice, and no pass
      {-3, {{97, 100}, {103, 100}}, 2},  // the centre row only: |r| left, then |r| right
      {-1, {{99, 100}, {101, 100}}, 2},
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "r = " << c.r);
    ASSERT_EQ(std::set<Pixel>(c.pixels.begin(), c.pixels.end()).size(),
              static_cast<std::size_t>(c.distinct));
    scramble(seed++);
    Screen expected = screen();
    for (const Pixel& p : c.pixels) expected.paint(p.x, p.y, COLOR::LIGHT_BLUE);

    start_trace();
    DRAW_CIRCLE(100, 100, c.r, COLOR::LIGHT_BLUE);
    EXPECT_TRUE(same_traffic(traced(), Traffic{}.open(COLOR::LIGHT_BLUE).plots(c.pixels).close()));
    EXPECT_TRUE(same_screen(screen(), expected));
    EXPECT_EQ(gc_register(0), 0x09);
    EXPECT_EQ(gc_register(1), 0x00);
    EXPECT_EQ(gc_register(8), mask_of(c.pixels.back().x));
  }
}

TEST_F(CirclesTest, RadiusFourReachesOnePixelPastTheCentreRowPoints) {
  start_trace();
  DRAW_CIRCLE(100, 100, 4, COLOR::WHITE);
  EXPECT_EQ(writes(), 26);
  const std::vector<Pixel> all = circle_points(100, 100, 4);
  EXPECT_EQ(all[0], (Pixel{104, 100}));
  EXPECT_EQ(all[1], (Pixel{96, 100}));
  const std::vector<Pixel> last_pass(all.end() - 4, all.end());
  EXPECT_EQ(last_pass, (std::vector<Pixel>{{105, 101}, {105, 99}, {95, 101}, {95, 99}}));
  for (const Pixel& p : all) EXPECT_EQ(pixel(static_cast<int>(p.x), static_cast<int>(p.y)), 15);
  EXPECT_EQ(pixel(105, 100), 0);
  EXPECT_EQ(pixel(95, 100), 0);
}

// For a large radius: 2 r + 1 rows high; from the row next to the centre row up to nine rows
// away the outline reaches one column past the centre row's points, 2 r + 3 columns wide; only
// the top and bottom points are written twice.
TEST_F(CirclesTest, LargeCircleHasTheShapeOfTheScan) {
  constexpr int cx = 320, cy = 240, r = 100;
  start_trace();
  DRAW_CIRCLE(cx, cy, r, COLOR::GREEN);

  std::set<std::pair<int, int>> drawn;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (pixel(x, y) == 2) drawn.insert({x, y});
    }
  }
  EXPECT_EQ(writes(), static_cast<int>(drawn.size()) + 2);
  int left = 640, right = -1, top = 480, bottom = -1;
  for (const auto& [x, y] : drawn) {
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_TRUE(drawn.count({2 * cx - x, y}) && drawn.count({x, 2 * cy - y}))
        << "(" << x << ", " << y << ") has no mirror image";
  }
  EXPECT_EQ(left, cx - r - 1);
  EXPECT_EQ(right, cx + r + 1);
  EXPECT_EQ(top, cy - r);
  EXPECT_EQ(bottom, cy + r);
  std::set<int> outer_rows;
  for (const auto& [x, y] : drawn) {
    if (x == cx + r + 1) outer_rows.insert(y);
  }
  std::set<int> expected_rows;
  for (int dy = 1; dy <= 9; ++dy) expected_rows.insert({cy - dy, cy + dy});
  EXPECT_EQ(outer_rows, expected_rows);
  EXPECT_TRUE(drawn.count({cx + r, cy}) && drawn.count({cx - r, cy}));
  EXPECT_FALSE(drawn.count({cx + r + 1, cy}));
}

TEST_F(CirclesTest, CirclesTouchingTheEdgesReturnNormally) {
  struct Case {
    std::int32_t cx, cy, r;
    Pixel edge;
  };
  const Case cases[] = {
      {100, 4, 4, {100, 0}},
      {3, 100, 3, {0, 100}},
      {636, 100, 3, {639, 100}},
      {100, 476, 3, {100, 479}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.cx << ", " << c.cy << "), r = " << c.r);
    start_trace();
    DRAW_CIRCLE(c.cx, c.cy, c.r, COLOR::MAGENTA);
    EXPECT_TRUE(same_traffic(
        traced(), Traffic{}.open(COLOR::MAGENTA).plots(circle_points(c.cx, c.cy, c.r)).close()));
    EXPECT_EQ(pixel(static_cast<int>(c.edge.x), static_cast<int>(c.edge.y)), 5);
  }
}

// ---- Circles that leave the screen --------------------------------------------------------------

TEST_F(CirclesTest, CircleFailsAtItsFirstPointOffTheScreen) {
  struct Case {
    std::int32_t cx, cy, r;
    int written;  // points written before the failing one
    Pixel failing;
  };
  const Case cases[] = {
      {4, 100, 4, 24, {-1, 101}},  // the third point of the sixth pass
      {639, 240, 1, 0, {640, 240}}, {2, 100, 3, 1, {-1, 100}}, {100, 2, 3, 3, {100, -1}},
      {100, 477, 3, 2, {100, 480}}, {0, 0, 5, 1, {-5, 0}},     {320, 240, -321, 0, {-1, 240}},
  };
  std::uint32_t seed = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.cx << ", " << c.cy << "), r = " << c.r);
    const std::vector<Pixel> all = c.r >= 0 && c.r <= 6
                                       ? circle_points(c.cx, c.cy, c.r)
                                       : std::vector<Pixel>{{std::int64_t{c.cx} + c.r, c.cy},
                                                            {std::int64_t{c.cx} - c.r, c.cy}};
    const auto first_off = std::find_if_not(all.begin(), all.end(), on_screen);
    ASSERT_EQ(first_off - all.begin(), c.written);
    ASSERT_EQ(*first_off, c.failing);
    const std::vector<Pixel> written(all.begin(), first_off);

    scramble(seed++);
    Screen expected = screen();
    for (const Pixel& p : written) expected.paint(p.x, p.y, COLOR::RED);
    start_trace();
    EXPECT_THROW(DRAW_CIRCLE(c.cx, c.cy, c.r, COLOR::RED), OUTSIDE_SCREEN_ERROR);
    EXPECT_TRUE(same_traffic(traced(), Traffic{}.open(COLOR::RED).plots(written)));
    EXPECT_TRUE(same_screen(screen(), expected));
    EXPECT_EQ(gc_register(0), 0x04);
    EXPECT_EQ(gc_register(1), SET_RESET_ALL_PLANES);
  }
}

// Centres and radii anywhere in the 32-bit range: the centre-row points cx + r and cx - r are
// the true sums, so a point past the 32-bit range is off the screen and never wraps back onto it.
TEST_F(CirclesTest, ExtremeArgumentsFailAtTheFirstPointOffTheScreen) {
  struct Case {
    std::int32_t cx, cy, r;
    std::vector<Pixel> written;
  };
  const std::vector<Case> cases = {
      {0, 0, MAX_INT32, {}},
      {MAX_INT32, 100, 1, {}},
      {MIN_INT32, 100, 1, {}},
      {100, 100, MIN_INT32, {}},
      {100, MIN_INT32, 3, {}},
      {100, MAX_INT32, 0, {}},
      {MIN_INT32, MIN_INT32, MIN_INT32, {}},
      {MAX_INT32, MAX_INT32, MAX_INT32, {}},
      // cx + r = 0 on the screen, cx - r = 2^32 - 2 off it.
      {MAX_INT32, 5, -MAX_INT32, {{0, 5}}},
      // cx + r = 5 on the screen, cx - r = 7 - 2^32, which 32-bit arithmetic would wrap to 7.
      {MIN_INT32 + 6, 7, MAX_INT32, {{5, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.cx << ", " << c.cy << "), r = " << c.r);
    start_trace();
    EXPECT_THROW(DRAW_CIRCLE(c.cx, c.cy, c.r, COLOR::WHITE), OUTSIDE_SCREEN_ERROR);
    EXPECT_TRUE(same_traffic(traced(), Traffic{}.open(COLOR::WHITE).plots(c.written)));
    EXPECT_EQ(gc_register(1), SET_RESET_ALL_PLANES);
  }
}

}  // namespace
