// Circles, for any machine class M: one quarter of the outline scanned with integer steps from the
// topmost point towards the centre row, each point written with its three mirror images.
#pragma once

#include <algorithm>
#include <cstdint>

#include "registers.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS::detail {

// One pass's steps of the scan state: Y down, X up, or both, and the decision value with them.
// NOLINTBEGIN(readability-identifier-naming)
constexpr void next_pass(std::int64_t& X, std::int64_t& Y, std::int64_t& D) {
  if (D + Y > 0) {
    --Y;
    D -= 2 * Y + 1;
  }
  if (D < X) {
    ++X;
    D += 2 * X + 1;
  }
}
// NOLINTEND(readability-identifier-naming)

template <class M>
[[gnu::flatten, gnu::noinline]] void draw_circle(M& machine, std::int32_t cx, std::int32_t cy,
                                                 std::int32_t r, COLOR color) {
  check_vga();
  // The points are formed in 64 bits, where cx + r and the like cannot overflow; they reach the
  // screen only when they lie on it. The scan runs only when both centre-row points are on the
  // screen, which bounds r, and every pass writes its points, so it ends after a few hundred
  // passes or at its first point off the screen.
  const std::int64_t x0 = cx;
  const std::int64_t y0 = cy;

  // The scan state keeps the circle algorithm's names: offsets X and Y, decision value D.
  // NOLINTBEGIN(readability-identifier-naming)
  std::int64_t X = 0;
  std::int64_t Y = r;
  std::int64_t D = 2 - 2 * std::int64_t{r};
  // NOLINTEND(readability-identifier-naming)
  // While Y > 0, X stays at most r + 1 (the scan overshoots the outline by a pixel for r >= 10).
  if (r > 0 && on_screen(x0 - r - 1, y0 - r) && on_screen(x0 + r + 1, y0 + r)) {
    // The whole circle is on the screen: the points' bytes and bits step with X and Y. Y falls by
    // at most one a pass, so at least Y passes are left: runs of as many passes as fit, the first
    // one opening the set/reset write with the centre row's two points.
    constexpr std::uint32_t pass_operations = 4 * plot_operations;
    constexpr std::uint32_t run_passes = RUN_OPERATIONS / pass_operations;
    std::uint32_t right = SCREEN_ADDRESS(cx, 0), left = right;  // the columns of x0 + X, x0 - X
    std::uint32_t right_bit = PIXEL_MASK(cx), left_bit = right_bit;
    std::uint32_t below = static_cast<std::uint32_t>(cy + r) * BYTES_PER_ROW;  // the row of y0 + Y
    std::uint32_t above = static_cast<std::uint32_t>(cy - r) * BYTES_PER_ROW;  // the row of y0 - Y
    const auto open = [&](auto& d) {
      begin_set_reset(d, color);
      plot_at(d, SCREEN_ADDRESS(cx + r, cy), PIXEL_MASK(cx + r));
      plot_at(d, SCREEN_ADDRESS(cx - r, cy), PIXEL_MASK(cx - r));
    };
    for (bool first = true; Y > 0; first = false) {
      const auto passes = static_cast<std::uint32_t>(std::min<std::int64_t>(Y, run_passes));
      const std::uint32_t opening = first ? operations_of(open) : 0;
      as_run(machine, opening + passes * pass_operations, [&](auto& d) {
        if (first) open(d);
        for (std::uint32_t pass = 0; pass < passes; ++pass) {
          plot_at(d, right + below, static_cast<std::uint8_t>(right_bit));
          plot_at(d, right + above, static_cast<std::uint8_t>(right_bit));
          plot_at(d, left + below, static_cast<std::uint8_t>(left_bit));
          plot_at(d, left + above, static_cast<std::uint8_t>(left_bit));
          const std::int64_t was_x = X, was_y = Y;
          next_pass(X, Y, D);
          if (Y != was_y) {
            below -= BYTES_PER_ROW;
            above += BYTES_PER_ROW;
          }
          if (X != was_x) {
            right_bit >>= 1;
            if (right_bit == 0) right_bit = 0x80, ++right;
            left_bit <<= 1;
            if (left_bit > 0xFF) left_bit = 0x01, --left;
          }
        }
      });
    }
    as_run(machine, [](auto& d) { end_set_reset(d); });
    return;
  }

  Ordinary<M> d{machine};
  begin_set_reset(d, color);
  PLOT(d, x0 + r, y0);
  PLOT(d, x0 - r, y0);
  while (Y > 0) {
    PLOT(d, x0 + X, y0 + Y);
    PLOT(d, x0 + X, y0 - Y);
    PLOT(d, x0 - X, y0 + Y);
    PLOT(d, x0 - X, y0 - Y);
    next_pass(X, Y, D);
  }
  end_set_reset(d);
}

}  // namespace VGA_GRAPHICS::detail
