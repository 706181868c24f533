// Circles: one quarter of the outline scanned with integer steps from the topmost point towards
// the centre row, each point written with its three mirror images.
#include <cstdint>

#include "registers.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

using namespace detail;

namespace {

// PLOT for a point given in 64 bits: a point whose coordinates do not fit in 32 bits is off the
// screen as well.
void plot_wide(std::int64_t x, std::int64_t y) {
  if (x < 0 || x >= SCREEN_WIDTH || y < 0 || y >= SCREEN_HEIGHT) throw OUTSIDE_SCREEN_ERROR{};
  PLOT(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
}

}  // namespace

void DRAW_CIRCLE(std::int32_t cx, std::int32_t cy, std::int32_t r, COLOR color) {
  CHECK_VGA();
  BEGIN_SET_RESET(color);

  // The points are formed in 64 bits, where cx + r and the like cannot overflow; they reach PLOT
  // only when they lie on the screen. The scan runs only when both centre-row points are on the
  // screen, which bounds r, and every pass writes its points, so it ends after a few hundred
  // passes or at its first point off the screen.
  const std::int64_t x0 = cx;
  const std::int64_t y0 = cy;
  plot_wide(x0 + r, y0);
  plot_wide(x0 - r, y0);

  std::int64_t X = 0;
  std::int64_t Y = r;
  std::int64_t D = 2 - 2 * std::int64_t{r};
  while (Y > 0) {
    // All four points on the screen: their operations are one plain run where the machine grants
    // one.
    if (x0 - X >= 0 && x0 + X < SCREEN_WIDTH && y0 - Y >= 0 && y0 + Y < SCREEN_HEIGHT &&
        platform::PLAIN_RUN(4 * PLOT_OPERATIONS)) {
      PLOT_ON_SCREEN<PLAIN>(static_cast<std::int32_t>(x0 + X), static_cast<std::int32_t>(y0 + Y));
      PLOT_ON_SCREEN<PLAIN>(static_cast<std::int32_t>(x0 + X), static_cast<std::int32_t>(y0 - Y));
      PLOT_ON_SCREEN<PLAIN>(static_cast<std::int32_t>(x0 - X), static_cast<std::int32_t>(y0 + Y));
      PLOT_ON_SCREEN<PLAIN>(static_cast<std::int32_t>(x0 - X), static_cast<std::int32_t>(y0 - Y));
    } else {
      plot_wide(x0 + X, y0 + Y);
      plot_wide(x0 + X, y0 - Y);
      plot_wide(x0 - X, y0 + Y);
      plot_wide(x0 - X, y0 - Y);
    }
    if (D + Y > 0) {
      --Y;
      D -= 2 * Y + 1;
    }
    if (D < X) {
      ++X;
      D += 2 * X + 1;
    }
  }
  END_SET_RESET();
}

}  // namespace VGA_GRAPHICS
