// Lines and filled boxes: the straight lines and the box write whole screen bytes under at most
// three Bit Masks; the general line steps pixel by pixel with an integer error term.
#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

#include "registers.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

using namespace detail;

namespace {

// The byte columns from pixel `left` to pixel `right` of one row, left to right, under the masks
// of the set/reset write: one shared mask when both ends fall in one byte; otherwise the left edge
// byte under its own mask, the inner bytes under FFh and the right edge byte under its own mask,
// even where an edge mask is FFh. `write` changes the byte column at the address it is given.
template <typename Write>
void write_byte_columns(std::int32_t left, std::int32_t right, std::uint32_t address, Write write) {
  const std::int32_t first = left / 8;
  const std::int32_t last = right / 8;
  if (first == last) {
    SET_BIT_MASK(static_cast<std::uint8_t>(LEFT_MASK(left) & RIGHT_MASK(right)));
    write(address);
  } else if (last == first + 1) {
    SET_BIT_MASK(LEFT_MASK(left));
    write(address);
    SET_BIT_MASK(RIGHT_MASK(right));
    write(address + 1);
  } else {
    SET_BIT_MASK(LEFT_MASK(left));
    write(address);
    SET_BIT_MASK(0xFF);
    for (std::int32_t column = first + 1; column <= last - 1; ++column) {
      ++address;
      write(address);
    }
    SET_BIT_MASK(RIGHT_MASK(right));
    write(address + 1);
  }
}

}  // namespace

void DRAW_VERTICAL_LINE(std::int32_t x, std::int32_t y1, std::int32_t y2, COLOR color) {
  CHECK_VGA();
  if (y1 == y2) {
    PUT_PIXEL(x, y1, color);
    return;
  }
  if (y1 > y2) std::swap(y1, y2);
  if (!ON_SCREEN(x, y1) || !ON_SCREEN(x, y2)) throw OUTSIDE_SCREEN_ERROR{};

  BEGIN_SET_RESET(color);
  SET_BIT_MASK(PIXEL_MASK(x));
  std::uint32_t address = SCREEN_ADDRESS(x, y1);
  for (std::int32_t row = y1; row <= y2; ++row) {
    LATCH_AND_WRITE(address, 0xFF);
    address += BYTES_PER_ROW;
  }
  END_SET_RESET();
}

void DRAW_HORIZONTAL_LINE(std::int32_t x1, std::int32_t x2, std::int32_t y, COLOR color) {
  CHECK_VGA();
  if (x1 == x2) {
    PUT_PIXEL(x1, y, color);
    return;
  }
  if (x1 > x2) std::swap(x1, x2);
  const std::int32_t left = x1;
  const std::int32_t right = x2;
  if (!ON_SCREEN(left, y) || !ON_SCREEN(right, y)) throw OUTSIDE_SCREEN_ERROR{};

  BEGIN_SET_RESET(color);
  write_byte_columns(left, right, SCREEN_ADDRESS(left, y),
                     [](std::uint32_t address) { LATCH_AND_WRITE(address, 0xFF); });
  END_SET_RESET();
}

void DRAW_LINE(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, COLOR color) {
  // Which coordinate moves one pixel per step.
  enum class LINE_ORIENTATION { NORMAL, REVERSED };
  const auto SWAP = [](std::int64_t first, std::int64_t second) {
    return std::pair{second, first};
  };

  CHECK_VGA();
  SET_SET_RESET(color);
  // The extents and the error term take 64 bits: |x2 - x1| reaches 2^32 - 1 for 32-bit ends.
  std::int64_t dx = std::int64_t{x2} - x1;
  std::int64_t dy = std::int64_t{y2} - y1;
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  SET_ENABLE_SET_RESET(0xFF);
  const std::int64_t sx = x2 > x1 ? 1 : -1;
  const std::int64_t sy = y2 > y1 ? 1 : -1;

  // The driving coordinate a, the other coordinate b. Both stay between the ends, so every pixel
  // fits in 32 bits. a moves one pixel per step, so however long the line, at most 640 steps pass
  // before a pixel lies off the screen and PLOT ends the line there.
  LINE_ORIENTATION orientation = LINE_ORIENTATION::NORMAL;
  std::int64_t a = x1, sa = sx, da = dx;
  std::int64_t b = y1, sb = sy, db = dy;
  if (dy > dx) {
    orientation = LINE_ORIENTATION::REVERSED;
    std::tie(a, b) = SWAP(a, b);
    std::tie(sa, sb) = SWAP(sa, sb);
    std::tie(da, db) = SWAP(da, db);
  }

  std::int64_t err = 2 * db - da;
  const auto STEP = [&](auto plot) __attribute__((always_inline)) {
    if (orientation == LINE_ORIENTATION::NORMAL) {
      plot(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
    } else {
      plot(static_cast<std::int32_t>(b), static_cast<std::int32_t>(a));
    }
    while (err >= 0) {
      b += sb;
      err -= 2 * da;
    }
    a += sa;
    err += 2 * db;
  };
  const auto PLAIN_PLOT = [](std::int32_t x, std::int32_t y) __attribute__((always_inline)) {
    PLOT_ON_SCREEN<PLAIN>(x, y);
  };
  const auto COUNTED_PLOT = [](std::int32_t x, std::int32_t y) __attribute__((always_inline)) {
    PLOT(x, y);
  };
  // With both ends on the screen every pixel between them is: the steps go in groups, each
  // group's operations one plain run where the machine grants one.
  constexpr std::int64_t GROUP = 32;
  const bool on_screen = ON_SCREEN(x1, y1) && ON_SCREEN(x2, y2);
  for (std::int64_t step = 0; step < da;) {
    const std::int64_t steps = std::min(GROUP, da - step);
    if (on_screen && platform::PLAIN_RUN(PLOT_OPERATIONS * static_cast<std::uint32_t>(steps))) {
      for (std::int64_t k = 0; k < steps; ++k) STEP(PLAIN_PLOT);
    } else {
      for (std::int64_t k = 0; k < steps; ++k) STEP(COUNTED_PLOT);
    }
    step += steps;
  }
  PLOT(x2, y2);
  END_SET_RESET();
}

void FILL_BOX(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, COLOR color) {
  // One byte column from `first_row` to `last_row`, top to bottom, from `address` down.
  const auto FILL_COLUMN = [](std::int32_t first_row, std::int32_t last_row,
                              std::uint32_t address) {
    for (std::int32_t row = first_row; row <= last_row; ++row) {
      LATCH_AND_WRITE(address, 0xFF);
      address += BYTES_PER_ROW;
    }
  };

  CHECK_VGA();
  if (x1 == x2 && y1 == y2) {
    PUT_PIXEL(x1, y1, color);
    return;
  }
  if (x1 == x2) {
    DRAW_VERTICAL_LINE(x1, y1, y2, color);
    return;
  }
  if (y1 == y2) {
    DRAW_HORIZONTAL_LINE(x1, x2, y1, color);
    return;
  }
  if (x2 < x1) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const std::int32_t left = x1;
  const std::int32_t right = x2;
  const std::int32_t top = y1;
  const std::int32_t bottom = y2;
  if (!ON_SCREEN(left, top) || !ON_SCREEN(right, bottom)) throw OUTSIDE_SCREEN_ERROR{};

  BEGIN_SET_RESET(color);
  write_byte_columns(left, right, SCREEN_ADDRESS(left, top),
                     [&](std::uint32_t address) { FILL_COLUMN(top, bottom, address); });
  END_SET_RESET();
}

}  // namespace VGA_GRAPHICS
