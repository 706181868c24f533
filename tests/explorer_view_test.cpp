// The explorer's views and pictures without a screen: its double-precision pictures against a
// plain loop written here on random deep windows, the precision each view is drawn in, and the
// view as text (VGA_EXPLORER_VIEW) read back.
//
// The plain loop follows the mapping the README states: with the column step width / 640 and the
// row step height / 480 (height = width / 3.4000000953674316 * 3.2000000476837158, the first
// window's shape), pixel (x, y) is the point (re + (x - 320) * column step, im + (y - 240) * row
// step), and z := ((x * x - y * y) + c.re, (2 * x) * y + c.im) in double precision, none of it
// fused (-ffp-contract=off), until a component passes the float 2.21.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "explorer/picture.hpp"
#include "explorer/view.hpp"
#include "support/explorer_counts.hpp"

namespace {

using explorer::Precision;
using explorer::View;

constexpr double BOX = 0x1.1ae148p+1;                // 2.21 as a float (400D70A4h)
constexpr double FIRST_WIDTH = 3.4000000953674316;   // 1.2f - -2.2f
constexpr double FIRST_HEIGHT = 3.2000000476837158;  // 1.6f - -1.6f
constexpr int COLUMNS = 640, ROWS = 464;

int plain_count(double cr, double ci, int limit) {
  double x = cr, y = ci;
  for (int k = 0; k < limit; ++k) {
    if (std::fabs(x) > BOX || std::fabs(y) > BOX) return k;
    const double next_x = (x * x - y * y) + cr;
    y = (2 * x) * y + ci;
    x = next_x;
  }
  return limit;
}

// The counts of the picture's rows by the plain loop, row by row.
std::vector<std::uint32_t> plain_picture(const View& view) {
  const double column_step = view.width / 640;
  const double row_step = view.width / FIRST_WIDTH * FIRST_HEIGHT / 480;
  std::vector<std::uint32_t> counts;
  for (int y = 0; y < ROWS; ++y) {
    const double im = view.im_centre + (y - 240) * row_step;
    for (int x = 0; x < COLUMNS; ++x) {
      const double re = view.re_centre + (x - 320) * column_step;
      counts.push_back(static_cast<std::uint32_t>(plain_count(re, im, view.iterations)));
    }
  }
  return counts;
}

using test::explorer_counts;

// The pixels where two pictures differ, the first few reported.
int differences(const std::vector<std::uint32_t>& actual,
                const std::vector<std::uint32_t>& expected) {
  EXPECT_EQ(expected.size(), actual.size());
  int found = 0;
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
    if (actual[i] != expected[i] && ++found <= 3) {
      ADD_FAILURE() << "pixel (" << i % COLUMNS << ", " << i / COLUMNS << "): count " << actual[i]
                    << ", expected " << expected[i];
    }
  }
  return found;
}

// `count` windows near the border of the set (a centre whose orbit escapes late), 2^-12 to
// 2^-43 of the first window's width, drawn in double precision with limits of 128 and 256; the
// plain pictures on up to four threads where there are several (none on the web page's build).
void expect_plain_pictures(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> re(-2.0, 0.5), im(-1.2, 1.2);
  std::uniform_int_distribution<int> zoom(12, 43), limit_shift(0, 1);
  std::vector<View> views;
  while (views.size() < count) {
    const View view{re(random), im(random), std::ldexp(FIRST_WIDTH, -zoom(random)),
                    128 << limit_shift(random)};
    const int escape = plain_count(view.re_centre, view.im_centre, view.iterations);
    if (escape < 16 || escape == view.iterations) continue;
    if (explorer::precision_of(view) != Precision::double_precision) continue;
    views.push_back(view);
  }
  std::vector<std::vector<std::uint32_t>> expected(views.size());
  const auto threads = static_cast<std::size_t>(std::min(4, explorer::picture_threads()));
  const auto work_out = [&](std::size_t first) {
    for (std::size_t v = first; v < views.size(); v += threads) {
      expected[v] = plain_picture(views[v]);
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work_out, t);
  work_out(0);
  for (std::thread& helper : helpers) helper.join();
  int wrong = 0;
  for (std::size_t v = 0; v < views.size() && wrong < 3; ++v) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << "view " << v << ": " << views[v].re_centre
                                    << ", " << views[v].im_centre << " width " << views[v].width
                                    << " limit " << views[v].iterations);
    const std::vector<std::uint32_t> drawn =
        explorer_counts(views[v], Precision::double_precision, explorer::picture_threads());
    wrong += differences(drawn, expected[v]) > 0;
  }
  EXPECT_EQ(0, wrong);
}

TEST(ExplorerPicture, DoublePicturesEqualThePlainLoopOn200Windows) {
  expect_plain_pictures(200, 3232);
}

// Fewer, for the other hosts' emulators (scripts/check-cross.sh).
TEST(ExplorerPicture, DoublePicturesEqualThePlainLoopOn12Windows) {
  expect_plain_pictures(12, 3233);
}

// ---- The precision of a view -----------------------------------------------------------------

TEST(ExplorerView, EachViewHasThePrecisionThatCanDrawIt) {
  const View first = explorer::first_view();
  EXPECT_EQ((View{-0.5, 0, FIRST_WIDTH, 128}), first);
  EXPECT_DOUBLE_EQ(FIRST_HEIGHT, explorer::view_height(first));
  struct Case {
    const char* name;
    View view;
    std::optional<Precision> precision;
  } const cases[] = {
      {"the first view", first, Precision::single},
      {"1024 times as wide", {-0.5, 0, 1024 * FIRST_WIDTH, 128}, Precision::single},
      {"wider still", {-0.5, 0, 2048 * FIRST_WIDTH, 128}, std::nullopt},
      {"2^-8 at the border", {-0.75, 0.1, std::ldexp(FIRST_WIDTH, -8), 128}, Precision::single},
      {"2^-14 at the border",
       {-0.75, 0.1, std::ldexp(FIRST_WIDTH, -14), 128},
       Precision::double_precision},
      // Near -1.25, one unit in the last place is 2^-52: columns at least four apart from 2^-50.
      {"2^-42 near -1.25",
       {-1.25, 0.01, std::ldexp(FIRST_WIDTH, -42), 128},
       Precision::double_precision},
      {"2^-43 near -1.25", {-1.25, 0.01, std::ldexp(FIRST_WIDTH, -43), 128}, std::nullopt},
      {"2^-43 near -0.75",
       {-0.75, 0.01, std::ldexp(FIRST_WIDTH, -43), 128},
       Precision::double_precision},
      {"2^-44 near -0.75", {-0.75, 0.01, std::ldexp(FIRST_WIDTH, -44), 128}, std::nullopt},
      {"no width", {-0.75, 0.1, 0, 128}, std::nullopt},
      {"a negative width", {-0.75, 0.1, -1, 128}, std::nullopt},
      {"a centre at infinity", {INFINITY, 0, 1, 128}, std::nullopt},
      {"a NaN centre", {0, NAN, 1, 128}, std::nullopt},
      // Where the doubles are dense, no deeper than 2^-100 of the first window.
      {"2^-99 near 1e-25",
       {1e-25, 0, std::ldexp(FIRST_WIDTH, -99), 128},
       Precision::double_precision},
      {"2^-101 near 1e-25", {1e-25, 0, std::ldexp(FIRST_WIDTH, -101), 128}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.precision, explorer::precision_of(c.view)) << c.name;
}

// The zooms by two at the border that double precision takes: at least 40 past the first window.
TEST(ExplorerView, FortyZoomsAtTheBorder) {
  View view{-0.743643887037151, 0.131825904205330, FIRST_WIDTH, 128};
  int zooms = 0;
  while (explorer::precision_of(explorer::moved(view, explorer::Move::zoom_in))) {
    view = explorer::moved(view, explorer::Move::zoom_in);
    ++zooms;
  }
  EXPECT_GE(zooms, 40);
  // The deepest view's columns rise strictly, and evenly to within a quarter of a step.
  const explorer::DoubleGrid grid = explorer::double_grid(view);
  const double step = view.width / 640;
  for (std::size_t x = 1; x < grid.re.size(); ++x) {
    ASSERT_GT(grid.re[x], grid.re[x - 1]) << x;
    ASSERT_NEAR(step, grid.re[x] - grid.re[x - 1], step / 2) << x;
  }
  EXPECT_EQ(view.re_centre, grid.re[320]);
  EXPECT_EQ(view.im_centre, grid.im[240]);
}

// A click's view is centred on the pixel's point (the double-precision mapping), a box's on the
// box's middle, as wide as the box or as its height in the picture's shape, whichever is more.
TEST(ExplorerView, ClicksAndBoxesCentreOnTheirPixels) {
  const View view{-0.75, 0.1, 0.05, 256};
  const double column = 0.05 / 640, row = 0.05 / FIRST_WIDTH * FIRST_HEIGHT / 480;
  EXPECT_EQ(explorer::moved(view, explorer::Move::zoom_in),
            explorer::zoomed_at(view, 320, 240, 0.5));
  EXPECT_EQ(explorer::moved(view, explorer::Move::zoom_out),
            explorer::zoomed_at(view, 320, 240, 2));
  EXPECT_EQ((View{-0.75 + 80 * column, 0.1 - 140 * row, 0.025, 256}),
            explorer::zoomed_at(view, 400, 100, 0.5));
  struct Case {
    int x1, y1, x2, y2;
    double centre_x, centre_y, share;
  } const cases[] = {
      {100, 50, 299, 199, 199.5, 124.5, 200.0 / 640},   // 200 x 150: the picture's shape
      {299, 199, 100, 50, 199.5, 124.5, 200.0 / 640},   // corners the other way round
      {100, 200, 419, 209, 259.5, 204.5, 320.0 / 640},  // wide: its width counts
      {300, 0, 309, 239, 304.5, 119.5, 240.0 / 480},    // tall: its height counts
      {7, 8, 7, 8, 7, 8, 1.0 / 480},                    // one pixel
  };
  for (const Case& c : cases) {
    const View boxed = explorer::boxed(view, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(view.re_centre + (c.centre_x - 320) * column, boxed.re_centre) << c.x1;
    EXPECT_EQ(view.im_centre + (c.centre_y - 240) * row, boxed.im_centre) << c.x1;
    EXPECT_EQ(view.width * c.share, boxed.width) << c.x1;
    EXPECT_EQ(256, boxed.iterations);
  }
}

// ---- The view as text -----------------------------------------------------------------------

TEST(ExplorerView, ItsTextReadsBackToTheSameView) {
  std::mt19937_64 random(3233);
  std::uniform_real_distribution<double> re(-2.0, 0.5), im(-1.2, 1.2);
  std::uniform_int_distribution<int> zoom(-10, 43), limit_shift(0, 9);
  for (int i = 0; i < 2000; ++i) {
    const View view{re(random), im(random), std::ldexp(FIRST_WIDTH, -zoom(random)),
                    128 << limit_shift(random)};
    if (!explorer::precision_of(view)) continue;
    const std::string text = explorer::view_text(view);
    const explorer::ParsedView parsed = explorer::parse_view(text);
    ASSERT_TRUE(parsed.view) << text << ": " << parsed.takes;
    ASSERT_EQ(view, *parsed.view) << text;
  }
  EXPECT_EQ("-0.5,0,3.4000000953674316,128", explorer::view_text(explorer::first_view()));
  EXPECT_EQ("-0.75,0.125,1e-05,65536", explorer::view_text({-0.75, 0.125, 1e-5, 65536}));
}

TEST(ExplorerView, TextThatIsNoViewIsRefused) {
  for (const char* text : {"",
                           "-0.5",
                           "-0.5,0,3.4",
                           "-0.5,0,3.4,128,1",
                           "-0.5,0,3.4,",
                           ",0,3.4,128",
                           "-0.5,,3.4,128",
                           "-0.5,0,3.4,100",
                           "-0.5,0,3.4,64",
                           "-0.5,0,3.4,131072",
                           "-0.5,0,3.4,128.0",
                           "-0.5,0,3.4,+128",
                           "-0.5,0,3.4,1e3",
                           " -0.5,0,3.4,128",
                           "-0.5,0,3.4,128 ",
                           "+0.5,0,3.4,128",
                           "0x1p-1,0,3.4,128",
                           "inf,0,3.4,128",
                           "nan,0,3.4,128",
                           "1e999,0,3.4,128",
                           "-0.5,0,0,128",
                           "-0.5,0,-3.4,128",
                           "-0.5,0,1e10,128",
                           "-0.5,0,1e-300,128",
                           "-1.25,0,1e-15,128",
                           "-.,0,3.4,128",
                           "-0.5e,0,3.4,128",
                           "-0.5,0,3.4,99999999999"}) {
    const explorer::ParsedView parsed = explorer::parse_view(text);
    EXPECT_FALSE(parsed.view) << "'" << text << "'";
    EXPECT_FALSE(parsed.takes.empty()) << "'" << text << "'";
  }
  for (const char* text : {"-.5,0,3.4,128", "-0.5,0,3.,128", "-0.5,0,34e-1,128", "0,0,1E-5,512"}) {
    EXPECT_TRUE(explorer::parse_view(text).view) << text;
  }
}

}  // namespace
