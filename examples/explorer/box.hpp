// The rectangle a drag of the mouse draws over the picture: its outline one pixel wide, each
// pixel's colour code XOR 15, so that drawing it again at the same place takes it away and leaves
// the picture as it was, without a redraw.
#pragma once

#include <cstdint>
#include <vector>

#include "vga_graphics/vga_graphics.hpp"

namespace explorer {

class XorBox {
 public:
  static constexpr std::int32_t LAST_X = 638;
  static constexpr std::int32_t LAST_Y = 478;

  // The white strips the outline is put together from, taken from the screen: draws over rows 0
  // and columns 0 of the screen, so it is made before the first picture. Raises as FILL_BOX and
  // SCREEN_BUFFER do.
  XorBox();

  // XORs the outline of the rectangle between (x1, y1) and (x2, y2), corners in any order and
  // included, with colour 15: each of its pixels once. The corners lie at most at (LAST_X,
  // LAST_Y): PUT_SCREEN takes no rectangle that reaches the screen's last column or row. Raises
  // OUTSIDE_SCREEN_ERROR for a corner beyond.
  void draw(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) const;

 private:
  // Pixels from `from` to `to` (from <= to) along a row (`across`) or a column, out of the strips
  // 2^k pixels long, one pixel across, for the binary digits of the length.
  void strip(std::int32_t from, std::int32_t to, std::int32_t at, bool across) const;

  std::vector<VGA_GRAPHICS::SCREEN_BUFFER> rows_;     // 1, 2, 4, ..., 512 pixels long
  std::vector<VGA_GRAPHICS::SCREEN_BUFFER> columns_;  // 1, 2, 4, ..., 256 pixels high
};

}  // namespace explorer
