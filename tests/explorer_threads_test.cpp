// The explorer's picture worked out on several threads: the same counts and the same drawing (the
// trace of every platform operation, and the screen) whatever the number of threads, and a
// picture abandoned at a band. Run under ThreadSanitizer too (label "threads").
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "explorer/picture.hpp"
#include "explorer/view.hpp"
#include "support/explorer_counts.hpp"
#include "support/machine_fixture.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using explorer::Precision;
using explorer::View;

constexpr int COLUMNS = 640;

// A view single precision draws, and one deep enough for double precision, both at the border.
const std::pair<View, Precision> VIEWS[] = {
    {{-0.75, 0.1, 0.05, 512}, Precision::single},
    {{-0.743643887037151, 0.131825904205330, std::ldexp(3.4000000953674316, -36), 1024},
     Precision::double_precision},
};

using test::explorer_counts;

TEST(ExplorerThreads, TheSameCountsOnAnyNumberOfThreads) {
  for (const auto& [view, precision] : VIEWS) {
    ASSERT_EQ(precision, explorer::precision_of(view));
    const std::vector<std::uint32_t> one = explorer_counts(view, precision, 1);
    ASSERT_EQ(std::size_t{COLUMNS} * explorer::PICTURE_ROWS, one.size());
    for (const int threads : {2, 4, 7}) {
      EXPECT_EQ(one, explorer_counts(view, precision, threads)) << threads << " threads";
    }
  }
  EXPECT_GE(explorer::picture_threads(), 1);
}

// A band that says no ends the picture there, the other threads stopping at the band they are on.
TEST(ExplorerThreads, AbandonedWhenABandSaysSo) {
  for (const int threads : {1, 4}) {
    std::vector<int> tops;
    explorer::picture_bands(VIEWS[0].first, VIEWS[0].second, threads,
                            [&](int top, std::span<const std::uint32_t>) {
                              tops.push_back(top);
                              return tops.size() < 3;
                            });
    EXPECT_EQ((std::vector<int>{0, explorer::BAND_ROWS, 2 * explorer::BAND_ROWS}), tops)
        << threads << " threads";
  }
}

using ExplorerDrawing = test::VgaModeTest;

// The picture drawn on 1 and on 4 threads: the same platform operations in the same order, each
// pixel in the colour of its count mod 16, and the rows below the picture untouched.
TEST_F(ExplorerDrawing, TheSameOnOneAndFourThreads) {
  for (const auto& [view, precision] : VIEWS) {
    std::vector<std::string> traces[2];
    test::Screen screens[2];
    const int thread_counts[] = {1, 4};
    for (int run = 0; run < 2; ++run) {
      VGA_GRAPHICS::CLEAR_SCREEN(VGA_GRAPHICS::COLOR::LIGHT_GRAY);
      start_trace();
      explorer::draw_picture(view, precision, thread_counts[run]);
      stop_trace();
      traces[run] = traced();
      screens[run] = screen();
    }
    EXPECT_TRUE(traces[0] == traces[1]) << "the traces differ";
    EXPECT_TRUE(screens[0] == screens[1]) << "the screens differ";
    const std::vector<std::uint32_t> counts = explorer_counts(view, precision, 1);
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < COLUMNS; ++x) {
        const int expected =
            y < explorer::PICTURE_ROWS
                ? static_cast<int>(counts[static_cast<std::size_t>(y * COLUMNS + x)] % 16)
                : static_cast<int>(VGA_GRAPHICS::COLOR::LIGHT_GRAY);
        wrong += screens[1].pixel(x, y) != expected;
      }
    }
    EXPECT_EQ(0, wrong);
  }
}

}  // namespace
