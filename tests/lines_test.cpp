// Lines and filled boxes on the modelled PC: the exact register and memory traffic (masks, byte
// order, pixel order), what changes on the screen, the one-pixel and delegated cases, and the
// errors with the state they leave, including ends far outside the 32-bit screen range.
//
// Expected traffic is built here from the adapter's layout (byte A0000h + 80 y + x / 8, bit 80h >>
// x mod 8) and the drawing rules worked through by hand; expected screens come from a copy of the
// planes painted pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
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
using test::PLANE_BYTES;
using test::same_screen;
using test::same_traffic;
using test::Screen;
using test::SET_RESET_ALL_PLANES;
using test::Traffic;

std::vector<std::uint32_t> column(std::uint32_t top_address, int rows) {
  std::vector<std::uint32_t> addresses;
  for (int row = 0; row < rows; ++row) addresses.push_back(top_address + 80u * row);
  return addresses;
}

class LinesTest : public test::VgaModeTest {};

// The pixels (x1 + k dx, y1 + k dy) for k = 0 .. count - 1.
std::vector<Pixel> stepping(std::int64_t x1, std::int64_t y1, int dx, int dy, int count) {
  std::vector<Pixel> pixels;
  for (int k = 0; k < count; ++k) pixels.push_back({x1 + k * dx, y1 + k * dy});
  return pixels;
}

// The line from (x1, y1) to (x2, y2) by the nearest-pixel rule, in drawing order: the driving
// coordinate (x unless |dy| > |dx|) moves one pixel per step, and at step k the other one has
// moved k * db / da rounded to the nearest integer, halves towards the far end. Up to the first
// pixel off the screen, which is left out; the whole line when every pixel is on the screen.
std::vector<Pixel> nearest_pixels(std::int64_t x1, std::int64_t y1, std::int64_t x2,
                                  std::int64_t y2) {
  const bool y_drives = std::abs(y2 - y1) > std::abs(x2 - x1);
  const std::int64_t a1 = y_drives ? y1 : x1, a2 = y_drives ? y2 : x2;
  const std::int64_t b1 = y_drives ? x1 : y1, b2 = y_drives ? x2 : y2;
  const std::int64_t da = std::abs(a2 - a1), db = std::abs(b2 - b1);
  const int sa = a2 > a1 ? 1 : -1, sb = b2 > b1 ? 1 : -1;
  std::vector<Pixel> pixels;
  for (std::int64_t k = 0; k <= da; ++k) {
    const std::int64_t a = a1 + sa * k;
    const std::int64_t b = da == 0 ? b1 : b1 + sb * ((2 * db * k + da) / (2 * da));
    const Pixel p = y_drives ? Pixel{b, a} : Pixel{a, b};
    if (p.x < 0 || p.x > 639 || p.y < 0 || p.y > 479) break;
    pixels.push_back(p);
  }
  return pixels;
}

// ---- DRAW_VERTICAL_LINE -------------------------------------------------------------------------

TEST_F(LinesTest, VerticalLineWritesOneMaskThenTheRowsTopToBottom) {
  struct Case {
    std::int32_t x, y1, y2;
    unsigned mask;
    std::uint32_t top;
    int rows;
  };
  const Case cases[] = {
      {13, 5, 2, 0x04, 0xA00A1, 4},  // upwards: bit 2 of byte A00A1h, rows 2 to 5
      {13, 2, 5, 0x04, 0xA00A1, 4},      {100, 9, 2, 0x08, 0xA00AC, 8},
      {100, 2, 9, 0x08, 0xA00AC, 8},     {0, 0, 479, 0x80, 0xA0000, 480},
      {639, 479, 0, 0x01, 0xA004F, 480},
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << ", y " << c.y1 << " to " << c.y2);
    scramble(seed++);
    Screen expected = screen();
    const int low = std::min(c.y1, c.y2);
    for (int row = 0; row < c.rows; ++row) expected.paint(c.x, low + row, COLOR::LIGHT_GREEN);

    start_trace();
    DRAW_VERTICAL_LINE(c.x, c.y1, c.y2, COLOR::LIGHT_GREEN);
    EXPECT_TRUE(same_traffic(
        traced(), Traffic{}.open(COLOR::LIGHT_GREEN).run(c.mask, column(c.top, c.rows)).close()));
    EXPECT_TRUE(same_screen(screen(), expected));
    EXPECT_EQ(gc_register(0), 0x0A);
    EXPECT_EQ(gc_register(8), c.mask);
    EXPECT_EQ(gc_register(1), 0x00);
  }
}

// ---- DRAW_HORIZONTAL_LINE -----------------------------------------------------------------------

TEST_F(LinesTest, HorizontalLineWritesEdgeBytesUnderTheirOwnMasks) {
  struct Run {
    unsigned mask;
    std::vector<std::uint32_t> columns;  // byte columns of row 7
  };
  struct Case {
    std::int32_t left, right;
    std::vector<Run> runs;
  };
  std::vector<std::uint32_t> inner;
  for (std::uint32_t column = 1; column <= 78; ++column) inner.push_back(column);
  const std::vector<Case> cases = {
      {3, 20, {{0x1F, {0}}, {0xFF, {1}}, {0xF8, {2}}}},
      {3, 5, {{0x1C, {0}}}},
      {6, 9, {{0x03, {0}}, {0xC0, {1}}}},
      {0, 639, {{0xFF, {0}}, {0xFF, inner}, {0xFF, {79}}}},
      {8, 23, {{0xFF, {1}}, {0xFF, {2}}}},  // two whole bytes, still two masks
      {0, 7, {{0xFF, {0}}}},
      {2, 30, {{0x3F, {0}}, {0xFF, {1, 2}}, {0xFE, {3}}}},
  };
  std::uint32_t seed = 10;
  for (const Case& c : cases) {
    for (const bool reversed : {false, true}) {
      const std::int32_t x1 = reversed ? c.right : c.left;
      const std::int32_t x2 = reversed ? c.left : c.right;
      SCOPED_TRACE(testing::Message() << "x " << x1 << " to " << x2);
      scramble(seed++);
      Screen expected = screen();
      for (std::int32_t x = c.left; x <= c.right; ++x) expected.paint(x, 7, COLOR::LIGHT_RED);

      Traffic traffic;
      traffic.open(COLOR::LIGHT_RED);
      for (const Run& run : c.runs) {
        std::vector<std::uint32_t> addresses;
        for (std::uint32_t column : run.columns) addresses.push_back(0xA0000 + 7 * 80 + column);
        traffic.run(run.mask, addresses);
      }
      traffic.close();

      start_trace();
      DRAW_HORIZONTAL_LINE(x1, x2, 7, COLOR::LIGHT_RED);
      EXPECT_TRUE(same_traffic(traced(), traffic));
      EXPECT_TRUE(same_screen(screen(), expected));
      EXPECT_EQ(gc_register(8), c.runs.back().mask);
      EXPECT_EQ(gc_register(1), 0x00);
    }
  }
}

// ---- Lines of one pixel -------------------------------------------------------------------------

// A vertical or horizontal line of one pixel is PUT_PIXEL: the same traffic on the screen, and
// off it the same failure: colour set up, nothing written, GC 1 left on.
struct OnePixelCase {
  const char* name;
  std::function<void()> draw;
  std::function<void()> draw_off_screen;
  Pixel pixel;
  COLOR colour;
  int shown;
};

void PrintTo(const OnePixelCase& c, std::ostream* out) { *out << c.name; }

class OnePixelLineTest : public LinesTest, public ::testing::WithParamInterface<OnePixelCase> {};

TEST_P(OnePixelLineTest, IsPutPixel) {
  const OnePixelCase& c = GetParam();
  start_trace();
  c.draw();
  EXPECT_TRUE(same_traffic(traced(), Traffic{}.open(c.colour).plots({c.pixel}).close()));
  EXPECT_EQ(pixel(static_cast<int>(c.pixel.x), static_cast<int>(c.pixel.y)), c.shown);

  start_trace();
  EXPECT_THROW(c.draw_off_screen(), OUTSIDE_SCREEN_ERROR);
  EXPECT_TRUE(same_traffic(traced(), Traffic{}.open(c.colour)));
  EXPECT_EQ(gc_register(1), SET_RESET_ALL_PLANES);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OnePixelLineTest,
    ::testing::Values(OnePixelCase{"vertical",
                                   [] { DRAW_VERTICAL_LINE(21, 7, 7, COLOR::BROWN); },
                                   [] { DRAW_VERTICAL_LINE(21, 480, 480, COLOR::BROWN); },
                                   {21, 7},
                                   COLOR::BROWN,
                                   6},
                      OnePixelCase{"horizontal",
                                   [] { DRAW_HORIZONTAL_LINE(5, 5, 300, COLOR::CYAN); },
                                   [] { DRAW_HORIZONTAL_LINE(640, 640, 0, COLOR::CYAN); },
                                   {5, 300},
                                   COLOR::CYAN,
                                   3}),
    [](const ::testing::TestParamInfo<OnePixelCase>& param_info) {
      return std::string(param_info.param.name);
    });

// ---- Straight lines and boxes off the screen ----------------------------------------------------

TEST_F(LinesTest, StraightLinesAndBoxesOffTheScreenFailBeforeAnyPortIsWritten) {
  struct Case {
    const char* name;
    std::function<void()> draw;
  };
  const std::vector<Case> cases = {
      {"vertical right of the screen", [] { DRAW_VERTICAL_LINE(640, 0, 5, COLOR::WHITE); }},
      {"vertical left of the screen", [] { DRAW_VERTICAL_LINE(-1, 0, 5, COLOR::WHITE); }},
      {"vertical above", [] { DRAW_VERTICAL_LINE(5, -1, 5, COLOR::WHITE); }},
      {"vertical below", [] { DRAW_VERTICAL_LINE(5, 480, 0, COLOR::WHITE); }},
      {"vertical 32-bit ends", [] { DRAW_VERTICAL_LINE(5, MIN_INT32, MAX_INT32, COLOR::WHITE); }},
      {"vertical 32-bit x", [] { DRAW_VERTICAL_LINE(MAX_INT32, 0, 1, COLOR::WHITE); }},
      {"horizontal left", [] { DRAW_HORIZONTAL_LINE(-1, 5, 0, COLOR::WHITE); }},
      {"horizontal right", [] { DRAW_HORIZONTAL_LINE(0, 640, 0, COLOR::WHITE); }},
      {"horizontal above", [] { DRAW_HORIZONTAL_LINE(0, 5, -1, COLOR::WHITE); }},
      {"horizontal below", [] { DRAW_HORIZONTAL_LINE(5, 0, 480, COLOR::WHITE); }},
      {"horizontal 32-bit ends",
       [] { DRAW_HORIZONTAL_LINE(MAX_INT32, MIN_INT32, 0, COLOR::WHITE); }},
      {"box right", [] { FILL_BOX(0, 0, 640, 5, COLOR::WHITE); }},
      {"box left", [] { FILL_BOX(-1, 0, 5, 5, COLOR::WHITE); }},
      {"box below", [] { FILL_BOX(0, 0, 5, 480, COLOR::WHITE); }},
      {"box above", [] { FILL_BOX(5, 5, 0, -1, COLOR::WHITE); }},
      {"box 32-bit corners",
       [] { FILL_BOX(MIN_INT32, MIN_INT32, MAX_INT32, MAX_INT32, COLOR::WHITE); }},
      {"box column off the screen", [] { FILL_BOX(640, 0, 640, 5, COLOR::WHITE); }},
      {"box row off the screen", [] { FILL_BOX(0, -7, 9, -7, COLOR::WHITE); }},
  };
  scramble(99);
  const Screen before = screen();
  for (const Case& c : cases) {
    start_trace();
    EXPECT_THROW(c.draw(), OUTSIDE_SCREEN_ERROR) << c.name;
    EXPECT_TRUE(traced().empty()) << c.name;
  }
  EXPECT_TRUE(same_screen(screen(), before));
}

// ---- DRAW_LINE --------------------------------------------------------------------------------

struct LineCase {
  std::int32_t x1, y1, x2, y2;
  std::vector<Pixel> pixels;  // in the order drawn
};

TEST_F(LinesTest, LinePixelsComeInDrawingOrderEachUnderItsOwnMask) {
  const std::vector<LineCase> cases = {
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {3, 3, 3, 3, {{3, 3}}},
      {9, 4, 9, 0, {{9, 4}, {9, 3}, {9, 2}, {9, 1}, {9, 0}}},
      {639,
       479,
       634,
       479,
       {{639, 479}, {638, 479}, {637, 479}, {636, 479}, {635, 479}, {634, 479}}},
  };
  std::uint32_t seed = 20;
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "(" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << ")");
    scramble(seed++);
    Screen expected = screen();
    for (const Pixel& p : c.pixels) expected.paint(p.x, p.y, COLOR::YELLOW);

    start_trace();
    DRAW_LINE(c.x1, c.y1, c.x2, c.y2, COLOR::YELLOW);
    EXPECT_TRUE(same_traffic(traced(), Traffic{}.open(COLOR::YELLOW).plots(c.pixels).close()));
    EXPECT_TRUE(same_screen(screen(), expected));
    EXPECT_EQ(gc_register(8), mask_of(c.x2));
    EXPECT_EQ(gc_register(1), 0x00);
  }
}

// Any line on the screen follows the nearest-pixel rule and ends exactly at its end point.
TEST_F(LinesTest, LinesFollowTheNearestPixelToTheIdealLine) {
  std::mt19937 generator(7);
  std::uniform_int_distribution<std::int32_t> any_x(0, 639), any_y(0, 479), near(-12, 12);
  for (int i = 0; i < 300; ++i) {
    // Short lines exercise the rounding, long ones the error term over many steps.
    const std::int32_t x1 = any_x(generator), y1 = any_y(generator);
    std::int32_t x2 = any_x(generator), y2 = any_y(generator);
    if (i % 2 == 0) {
      x2 = std::clamp(x1 + near(generator), 0, 639);
      y2 = std::clamp(y1 + near(generator), 0, 479);
    }
    const std::vector<Pixel> pixels = nearest_pixels(x1, y1, x2, y2);
    ASSERT_EQ(pixels.size(), std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1u);
    ASSERT_EQ(pixels.back(), (Pixel{x2, y2}));

    start_trace();
    DRAW_LINE(x1, y1, x2, y2, COLOR::LIGHT_MAGENTA);
    ASSERT_TRUE(same_traffic(traced(), Traffic{}.open(COLOR::LIGHT_MAGENTA).plots(pixels).close()))
        << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")";
  }
}

// The line from (x1, y1) to (x2, y2) that leaves the screen, drawn by the nearest-pixel rule up
// to its first pixel off the screen.
LineCase leaving(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  return {x1, y1, x2, y2, nearest_pixels(x1, y1, x2, y2)};
}

// A line that leaves the screen draws up to its first off-screen pixel and raises there, GC 1
// left at FFh. Ends anywhere in the 32-bit range; the extents overflow 32 bits in several cases.
// The sloped ones have ties on the screen, steps where the ideal line passes exactly half way
// between two pixels: there the other coordinate moves towards the far end, as on the screen.
TEST_F(LinesTest, LineFailsAtItsFirstPixelOffTheScreen) {
  // By hand: (600, 10) to (700, 20) passes half way between rows 10 and 11 at x = 605 and
  // steps down there: ... (604, 10) (605, 11) ...
  const std::vector<Pixel> first_tie = nearest_pixels(600, 10, 700, 20);
  ASSERT_EQ(first_tie.size(), 40u);
  EXPECT_EQ(first_tie[4], (Pixel{604, 10}));
  EXPECT_EQ(first_tie[5], (Pixel{605, 11}));
  EXPECT_EQ(first_tie.back(), (Pixel{639, 14}));

  const std::vector<LineCase> cases = {
      leaving(600, 10, 700, 20),    // right, a tie every ten pixels
      leaving(40, 10, -60, 20),     // left
      leaving(630, 5, 650, -5),     // right and up, a tie every other pixel
      leaving(635, 100, 645, 105),  // the end point is the first pixel off the screen
      leaving(10, 470, 20, 570),    // y drives, down
      leaving(5, 4, -5, -16),       // y drives, up and left
      {0, 0, 700, 0, stepping(0, 0, 1, 0, 640)},
      {0, 5, 0, -1, stepping(0, 5, 0, -1, 6)},
      {10, 10, MIN_INT32, 10, stepping(10, 10, -1, 0, 11)},
      {5, 5, 5, MIN_INT32, stepping(5, 5, 0, -1, 6)},
      {0, 0, MAX_INT32, MAX_INT32, stepping(0, 0, 1, 1, 480)},
      // da = 2^31 - 1 and db = 1: y would step only half way along, far off the screen.
      {0, 0, MAX_INT32, 1, stepping(0, 0, 1, 0, 640)},
      // dy / dx = (2^31 + 479) / (2^31 + 639): the first 480 pixels lie on the exact diagonal.
      {639, 479, MIN_INT32, MIN_INT32, stepping(639, 479, -1, -1, 480)},
      {MIN_INT32, MIN_INT32, MAX_INT32, MAX_INT32, {}},
      {MAX_INT32, 0, MIN_INT32, 0, {}},
      {-1, 0, 5, 0, {}},
      {640, 0, 640, 0, {}},  // the end point alone, tested as well
      {MIN_INT32, MAX_INT32, MIN_INT32, MAX_INT32, {}},
  };
  std::uint32_t seed = 40;
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "(" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << ")");
    scramble(seed++);
    Screen expected = screen();
    for (const Pixel& p : c.pixels) expected.paint(p.x, p.y, COLOR::BLUE);

    start_trace();
    EXPECT_THROW(DRAW_LINE(c.x1, c.y1, c.x2, c.y2, COLOR::BLUE), OUTSIDE_SCREEN_ERROR);
    EXPECT_TRUE(same_traffic(traced(), Traffic{}.open(COLOR::BLUE).plots(c.pixels)));
    EXPECT_TRUE(same_screen(screen(), expected));
    EXPECT_EQ(gc_register(1), SET_RESET_ALL_PLANES);
  }
}

// ---- FILL_BOX ---------------------------------------------------------------------------------

TEST_F(LinesTest, BoxIsFilledColumnByColumnUnderAtMostThreeMasks) {
  struct Run {
    unsigned mask;
    std::vector<std::uint32_t> addresses;
  };
  struct Case {
    std::int32_t left, top, right, bottom;
    std::vector<Run> runs;
  };
  const std::vector<Case> cases = {
      // Both edge bytes and one whole byte in each of the three rows.
      {3,
       10,
       20,
       12,
       {{0x1F, {0xA0320, 0xA0370, 0xA03C0}},
        {0xFF, {0xA0321, 0xA0371, 0xA03C1}},
        {0xF8, {0xA0322, 0xA0372, 0xA03C2}}}},
      {3, 10, 5, 12, {{0x1C, {0xA0320, 0xA0370, 0xA03C0}}}},
      {6, 0, 9, 1, {{0x03, {0xA0000, 0xA0050}}, {0xC0, {0xA0001, 0xA0051}}}},
      {16,
       478,
       47,
       479,
       {{0xFF, {0xA9562, 0xA95B2}},
        {0xFF, {0xA9563, 0xA95B3, 0xA9564, 0xA95B4}},
        {0xFF, {0xA9565, 0xA95B5}}}},
  };
  std::uint32_t seed = 60;
  for (const Case& c : cases) {
    // All four ways of giving the corners.
    const std::pair<std::int32_t, std::int32_t> xs[] = {{c.left, c.right}, {c.right, c.left}};
    const std::pair<std::int32_t, std::int32_t> ys[] = {{c.top, c.bottom}, {c.bottom, c.top}};
    for (const auto& [x1, x2] : xs) {
      for (const auto& [y1, y2] : ys) {
        SCOPED_TRACE(testing::Message()
                     << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")");
        scramble(seed++);
        Screen expected = screen();
        for (std::int32_t y = c.top; y <= c.bottom; ++y) {
          for (std::int32_t x = c.left; x <= c.right; ++x) expected.paint(x, y, COLOR::DARK_GRAY);
        }
        Traffic traffic;
        traffic.open(COLOR::DARK_GRAY);
        for (const Run& run : c.runs) traffic.run(run.mask, run.addresses);
        traffic.close();

        start_trace();
        FILL_BOX(x1, y1, x2, y2, COLOR::DARK_GRAY);
        EXPECT_TRUE(same_traffic(traced(), traffic));
        EXPECT_TRUE(same_screen(screen(), expected));
        EXPECT_EQ(gc_register(8), c.runs.back().mask);
        EXPECT_EQ(gc_register(1), 0x00);
      }
    }
  }
}

TEST_F(LinesTest, WholeScreenBoxIsAClearedScreenWrittenColumnByColumn) {
  scramble(5);
  start_trace();
  FILL_BOX(639, 479, 0, 0, COLOR::LIGHT_CYAN);  // 1011b
  Traffic traffic;
  traffic.open(COLOR::LIGHT_CYAN);
  traffic.run(0xFF, column(0xA0000, 480));
  traffic.gc(8, 0xFF);
  for (std::uint32_t byte_column = 1; byte_column <= 78; ++byte_column) {
    for (std::uint32_t address : column(0xA0000 + byte_column, 480)) traffic.byte(address);
  }
  traffic.run(0xFF, column(0xA004F, 480));
  traffic.close();
  EXPECT_TRUE(same_traffic(traced(), traffic));
  for (int plane = 0; plane < 4; ++plane) {
    const std::uint8_t want = (0x0B >> plane) & 1 ? 0xFF : 0x00;
    for (std::uint32_t offset = 0; offset < PLANE_BYTES; ++offset) {
      ASSERT_EQ(plane_byte(plane, offset), want) << "plane " << plane << ", offset " << offset;
    }
  }
}

// A box of one pixel, one column or one row is drawn by the simpler operation: the same traffic
// on the same screen, errors included.
TEST_F(LinesTest, DegenerateBoxesAreThePixelAndTheLines) {
  struct Case {
    const char* name;
    std::function<void()> box;
    std::function<void()> same_as;
  };
  const std::vector<Case> cases = {
      {"column", [] { FILL_BOX(5, 5, 5, 9, COLOR::RED); },
       [] { DRAW_VERTICAL_LINE(5, 5, 9, COLOR::RED); }},
      {"column upwards", [] { FILL_BOX(5, 9, 5, 5, COLOR::RED); },
       [] { DRAW_VERTICAL_LINE(5, 9, 5, COLOR::RED); }},
      {"row", [] { FILL_BOX(2, 9, 30, 9, COLOR::RED); },
       [] { DRAW_HORIZONTAL_LINE(2, 30, 9, COLOR::RED); }},
      {"row leftwards", [] { FILL_BOX(30, 9, 2, 9, COLOR::RED); },
       [] { DRAW_HORIZONTAL_LINE(30, 2, 9, COLOR::RED); }},
      {"pixel", [] { FILL_BOX(4, 4, 4, 4, COLOR::RED); }, [] { PUT_PIXEL(4, 4, COLOR::RED); }},
      {"pixel off the screen", [] { FILL_BOX(640, 0, 640, 0, COLOR::RED); },
       [] { PUT_PIXEL(640, 0, COLOR::RED); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](const std::function<void()>& draw) {
      scramble(77);
      start_trace();
      bool raised = false;
      try {
        draw();
      } catch (const OUTSIDE_SCREEN_ERROR&) {
        raised = true;
      }
      return std::tuple{traced(), screen(), raised, gc_register(1)};
    };
    const auto [box_trace, box_screen, box_raised, box_gc1] = run(c.box);
    const auto [line_trace, line_screen, line_raised, line_gc1] = run(c.same_as);
    EXPECT_FALSE(box_trace.empty());
    EXPECT_EQ(box_trace, line_trace);
    EXPECT_TRUE(same_screen(box_screen, line_screen));
    EXPECT_EQ(box_raised, line_raised);
    EXPECT_EQ(box_gc1, line_gc1);
  }
}

}  // namespace
