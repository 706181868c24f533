// Lines and filled boxes: the straight lines and the box write whole screen bytes under at most
// three Bit Masks; the general line steps pixel by pixel with an integer error term.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "registers.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

using namespace detail;

namespace {

// Rows of a byte column written as one run: a few hundred operations.
constexpr std::int32_t run_rows = 64;

// The byte column from `address` down, `rows` rows, each byte latched and written with FFh, in
// runs of at most run_rows rows.
void write_column(std::uint32_t address, std::int32_t rows) {
  while (rows > 0) {
    const std::int32_t count = std::min(rows, run_rows);
    as_run(
        static_cast<std::uint32_t>(count) *
            operations_of([](auto& d) { LATCH_AND_WRITE(d, VIDEO_MEMORY, 0xFF); }),
        [ address, count ](auto& d) __attribute__((always_inline)) {
          std::uint32_t at = address;
          for (std::int32_t row = 0; row < count; ++row) {
            LATCH_AND_WRITE(d, at, 0xFF);
            at += BYTES_PER_ROW;
          }
        });
    address += static_cast<std::uint32_t>(count) * BYTES_PER_ROW;
    rows -= count;
  }
}

// The byte columns from pixel `left` to pixel `right` of one row, left to right, under the masks
// of the set/reset write: one shared mask when both ends fall in one byte; otherwise the left edge
// byte under its own mask, the inner bytes under FFh and the right edge byte under its own mask,
// even where an edge mask is FFh. `write` changes the byte column at the address it is given.
template <typename D, typename Write>
void write_byte_columns(D& d, std::int32_t left, std::int32_t right, std::uint32_t address,
                        const Write& write) {
  const std::int32_t first = left / 8;
  const std::int32_t last = right / 8;
  if (first == last) {
    SET_BIT_MASK(d, static_cast<std::uint8_t>(LEFT_MASK(left) & RIGHT_MASK(right)));
    write(address);
  } else if (last == first + 1) {
    SET_BIT_MASK(d, LEFT_MASK(left));
    write(address);
    SET_BIT_MASK(d, RIGHT_MASK(right));
    write(address + 1);
  } else {
    SET_BIT_MASK(d, LEFT_MASK(left));
    write(address);
    SET_BIT_MASK(d, 0xFF);
    for (std::int32_t column = first + 1; column <= last - 1; ++column) {
      ++address;
      write(address);
    }
    SET_BIT_MASK(d, RIGHT_MASK(right));
    write(address + 1);
  }
}

// The pixel's byte address and bit, moved a pixel at a time.
struct Cursor {
  std::uint32_t address;
  std::uint32_t mask;

  [[gnu::always_inline]] void left() {
    mask <<= 1;
    if (mask > 0xFFu) {
      mask = 0x01;
      --address;
    }
  }
  [[gnu::always_inline]] void right() {
    mask >>= 1;
    if (mask == 0) {
      mask = 0x80;
      ++address;
    }
  }
};

// The line between two on-screen ends, pixel by pixel from `cursor`, then the end pixel `end`.
// `da` is the driving extent (the larger), `db` the other; `step_a` and `step_b` move the cursor
// one pixel along each.
template <typename StepA, typename StepB>
void draw_on_screen(Cursor cursor, Cursor end, std::int32_t da, std::int32_t db, StepA step_a,
                    StepB step_b) {
  // Each run takes `steps` pixels; the error term needs no 64 bits on the screen.
  constexpr std::int32_t run_steps = 64;
  std::int32_t err = 2 * db - da;
  for (std::int32_t left = da; left > 0;) {
    const std::int32_t steps = std::min(left, run_steps);
    const auto run = [&](auto& d) __attribute__((always_inline)) {
      for (std::int32_t k = 0; k < steps; ++k) {
        plot_at(d, cursor.address, static_cast<std::uint8_t>(cursor.mask));
        if (err >= 0) {  // once at most: err < 2 db <= 2 da
          step_b(cursor);
          err -= 2 * da;
        }
        step_a(cursor);
        err += 2 * db;
      }
    };
    as_run(static_cast<std::uint32_t>(steps) * plot_operations, run);
    left -= steps;
  }
  plot_at(door, end.address, static_cast<std::uint8_t>(end.mask));
}

}  // namespace

void DRAW_VERTICAL_LINE(std::int32_t x, std::int32_t y1, std::int32_t y2, COLOR color) {
  CHECK_VGA();
  if (y1 == y2) {
    PUT_PIXEL(x, y1, color);
    return;
  }
  if (y1 > y2) std::swap(y1, y2);
  if (!on_screen(x, y1) || !on_screen(x, y2)) throw OUTSIDE_SCREEN_ERROR{};

  begin_set_reset(door, color);
  SET_BIT_MASK(door, PIXEL_MASK(x));
  write_column(SCREEN_ADDRESS(x, y1), y2 - y1 + 1);
  end_set_reset(door);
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
  if (!on_screen(left, y) || !on_screen(right, y)) throw OUTSIDE_SCREEN_ERROR{};

  begin_set_reset(door, color);
  // At most 80 bytes and three masks: one run.
  as_run([&](auto& d) __attribute__((always_inline)) {
    write_byte_columns(d, left, right, SCREEN_ADDRESS(left, y),
                       [&d](std::uint32_t address) { LATCH_AND_WRITE(d, address, 0xFF); });
  });
  end_set_reset(door);
}

void DRAW_LINE(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, COLOR color) {
  CHECK_VGA();
  SET_SET_RESET(door, color);
  // The extents and the error term take 64 bits: |x2 - x1| reaches 2^32 - 1 for 32-bit ends.
  std::int64_t dx = std::int64_t{x2} - x1;
  std::int64_t dy = std::int64_t{y2} - y1;
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  SET_ENABLE_SET_RESET(door, 0xFF);
  const std::int64_t sx = x2 > x1 ? 1 : -1;
  const std::int64_t sy = y2 > y1 ? 1 : -1;
  const bool x_drives = dy <= dx;

  if (on_screen(x1, y1) && on_screen(x2, y2)) {
    // Every pixel between the ends is on the screen: the cursor steps from byte to byte.
    const Cursor start{SCREEN_ADDRESS(x1, y1), PIXEL_MASK(x1)};
    const Cursor end{SCREEN_ADDRESS(x2, y2), PIXEL_MASK(x2)};
    const auto right = [](Cursor & c) __attribute__((always_inline)) { c.right(); };
    const auto left = [](Cursor & c) __attribute__((always_inline)) { c.left(); };
    const auto vertical = [row = static_cast<std::uint32_t>(sy * BYTES_PER_ROW)](Cursor & c)
        __attribute__((always_inline)) {
      c.address += row;
    };
    const auto da = static_cast<std::int32_t>(x_drives ? dx : dy);
    const auto db = static_cast<std::int32_t>(x_drives ? dy : dx);
    if (x_drives && sx > 0) {
      draw_on_screen(start, end, da, db, right, vertical);
    } else if (x_drives) {
      draw_on_screen(start, end, da, db, left, vertical);
    } else if (sx > 0) {
      draw_on_screen(start, end, da, db, vertical, right);
    } else {
      draw_on_screen(start, end, da, db, vertical, left);
    }
    end_set_reset(door);
    return;
  }

  // An end off the screen: pixel by pixel, each checked, until the first one off the screen
  // raises. The driving coordinate a moves one pixel per step, so at most 640 steps pass before
  // that; both coordinates stay between the ends, so every pixel fits in 32 bits.
  std::int64_t a = x_drives ? x1 : y1, sa = x_drives ? sx : sy, da = x_drives ? dx : dy;
  std::int64_t b = x_drives ? y1 : x1, sb = x_drives ? sy : sx, db = x_drives ? dy : dx;
  std::int64_t err = 2 * db - da;
  for (std::int64_t step = 0; step < da; ++step) {
    if (x_drives) {
      PLOT(a, b);
    } else {
      PLOT(b, a);
    }
    while (err >= 0) {
      b += sb;
      err -= 2 * da;
    }
    a += sa;
    err += 2 * db;
  }
  PLOT(x2, y2);
  end_set_reset(door);
}

void FILL_BOX(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, COLOR color) {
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
  if (!on_screen(left, top) || !on_screen(right, bottom)) throw OUTSIDE_SCREEN_ERROR{};

  begin_set_reset(door, color);
  write_byte_columns(door, left, right, SCREEN_ADDRESS(left, top),
                     [&](std::uint32_t address) { write_column(address, bottom - top + 1); });
  end_set_reset(door);
}

}  // namespace VGA_GRAPHICS
