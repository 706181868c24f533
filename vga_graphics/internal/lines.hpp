// Lines and filled boxes, for any machine class M: the straight lines and the box write whole
// screen bytes under at most three Bit Masks; the general line steps pixel by pixel with an
// integer error term.
#pragma once

#include <cstdint>
#include <utility>

#include "pixels.hpp"
#include "registers.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS::detail {

// `open(d)`, then the byte column from `address` down, `rows` rows, each byte latched and written
// with FFh, then `close(d)`.
template <class M, typename Open, typename Close>
inline void write_column(M& machine, std::uint32_t address, std::int32_t rows, const Open& open,
                         const Close& close) {
  in_runs(
      machine, static_cast<std::uint32_t>(rows), byte_write_operations, open,
      [&address](auto& d) {
        LATCH_AND_WRITE(d, address, 0xFF);
        address += BYTES_PER_ROW;
      },
      close);
}

// The byte columns from pixel `left` to pixel `right` of one row, left to right, under the masks
// of the set/reset write: one shared mask when both ends fall in one byte; otherwise the left edge
// byte under its own mask, the inner bytes under FFh and the right edge byte under its own mask,
// even where an edge mask is FFh. `write(mask, address)` sets the mask (nullptr: keeps the one
// set) and changes the byte column at `address`.
template <typename Write>
inline void write_byte_columns(std::int32_t left, std::int32_t right, std::uint32_t address,
                               const Write& write) {
  const std::int32_t first = left / 8;
  const std::int32_t last = right / 8;
  if (first == last) {
    write(static_cast<std::uint8_t>(LEFT_MASK(left) & RIGHT_MASK(right)), address);
  } else if (last == first + 1) {
    write(LEFT_MASK(left), address);
    write(RIGHT_MASK(right), address + 1);
  } else {
    write(LEFT_MASK(left), address);
    write(std::uint8_t{0xFF}, address + 1);
    for (std::int32_t column = first + 2; column <= last - 1; ++column) {
      write(nullptr, address + static_cast<std::uint32_t>(column - first));
    }
    write(RIGHT_MASK(right), address + static_cast<std::uint32_t>(last - first));
  }
}

// The Bit Mask write of write_byte_columns, where it has one.
template <typename D>
inline void set_column_mask(D& d, std::uint8_t mask) {
  SET_BIT_MASK(d, mask);
}
template <typename D>
inline void set_column_mask(D&, std::nullptr_t) {}

// The pixel's byte address and bit, moved a pixel at a time.
struct Cursor {
  std::uint32_t address;
  std::uint32_t mask;

  void left() {
    mask <<= 1;
    if (mask > 0xFFu) {
      mask = 0x01;
      --address;
    }
  }
  void right() {
    mask >>= 1;
    if (mask == 0) {
      mask = 0x80;
      ++address;
    }
  }
};

// The line between two on-screen ends, pixel by pixel from `cursor`, then the end pixel `end`,
// inside the set/reset write. `da` is the driving extent (the larger), `db` the other; `step_a`
// and `step_b` move the cursor one pixel along each.
template <class M, typename StepA, typename StepB>
inline void draw_on_screen(M& machine, COLOR color, Cursor cursor, Cursor end, std::int32_t da,
                           std::int32_t db, StepA step_a, StepB step_b) {
  // The error term needs no 64 bits on the screen.
  std::int32_t err = 2 * db - da;
  in_runs(
      machine, static_cast<std::uint32_t>(da), plot_operations,
      [&](auto& d) { begin_set_reset(d, color); },
      [&](auto& d) {
        plot_at(d, cursor.address, static_cast<std::uint8_t>(cursor.mask));
        if (err >= 0) {  // once at most: err < 2 db <= 2 da
          step_b(cursor);
          err -= 2 * da;
        }
        step_a(cursor);
        err += 2 * db;
      },
      [&](auto& d) {
        plot_at(d, end.address, static_cast<std::uint8_t>(end.mask));
        end_set_reset(d);
      });
}

template <class M>
[[gnu::flatten, gnu::noinline]] void draw_vertical_line(M& machine, std::int32_t x, std::int32_t y1,
                                                        std::int32_t y2, COLOR color) {
  check_vga();
  if (y1 == y2) return put_pixel(machine, x, y1, color);
  if (y1 > y2) std::swap(y1, y2);
  if (!on_screen(x, y1) || !on_screen(x, y2)) raise_outside_screen();
  write_column(
      machine, SCREEN_ADDRESS(x, y1), y2 - y1 + 1,
      [&](auto& d) {
        begin_set_reset(d, color);
        SET_BIT_MASK(d, PIXEL_MASK(x));
      },
      [](auto& d) { end_set_reset(d); });
}

template <class M>
[[gnu::flatten, gnu::noinline]] void draw_horizontal_line(M& machine, std::int32_t x1,
                                                          std::int32_t x2, std::int32_t y,
                                                          COLOR color) {
  check_vga();
  if (x1 == x2) return put_pixel(machine, x1, y, color);
  if (x1 > x2) std::swap(x1, x2);
  const std::int32_t left = x1;
  const std::int32_t right = x2;
  if (!on_screen(left, y) || !on_screen(right, y)) raise_outside_screen();
  // At most 80 bytes and three masks: one run.
  as_run(machine, [&](auto& d) {
    begin_set_reset(d, color);
    write_byte_columns(left, right, SCREEN_ADDRESS(left, y), [&d](auto mask, std::uint32_t at) {
      set_column_mask(d, mask);
      LATCH_AND_WRITE(d, at, 0xFF);
    });
    end_set_reset(d);
  });
}

template <class M>
[[gnu::flatten, gnu::noinline]] void draw_line(M& machine, std::int32_t x1, std::int32_t y1,
                                               std::int32_t x2, std::int32_t y2, COLOR color) {
  check_vga();
  // The extents and the error term take 64 bits: |x2 - x1| reaches 2^32 - 1 for 32-bit ends.
  std::int64_t dx = std::int64_t{x2} - x1;
  std::int64_t dy = std::int64_t{y2} - y1;
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  const std::int64_t sx = x2 > x1 ? 1 : -1;
  const std::int64_t sy = y2 > y1 ? 1 : -1;
  const bool x_drives = dy <= dx;

  if (on_screen(x1, y1) && on_screen(x2, y2)) {
    // Every pixel between the ends is on the screen: the cursor steps from byte to byte.
    const Cursor start{SCREEN_ADDRESS(x1, y1), PIXEL_MASK(x1)};
    const Cursor end{SCREEN_ADDRESS(x2, y2), PIXEL_MASK(x2)};
    const auto right = [](Cursor& c) { c.right(); };
    const auto left = [](Cursor& c) { c.left(); };
    const auto vertical = [row = static_cast<std::uint32_t>(sy * BYTES_PER_ROW)](Cursor& c) {
      c.address += row;
    };
    const auto da = static_cast<std::int32_t>(x_drives ? dx : dy);
    const auto db = static_cast<std::int32_t>(x_drives ? dy : dx);
    if (x_drives && sx > 0) {
      draw_on_screen(machine, color, start, end, da, db, right, vertical);
    } else if (x_drives) {
      draw_on_screen(machine, color, start, end, da, db, left, vertical);
    } else if (sx > 0) {
      draw_on_screen(machine, color, start, end, da, db, vertical, right);
    } else {
      draw_on_screen(machine, color, start, end, da, db, vertical, left);
    }
    return;
  }

  // An end off the screen: pixel by pixel, each checked, until the first one off the screen
  // raises. The driving coordinate a moves one pixel per step, so at most 640 steps pass before
  // that; both coordinates stay between the ends, so every pixel fits in 32 bits.
  Ordinary<M> d{machine};
  begin_set_reset(d, color);
  std::int64_t a = x_drives ? x1 : y1, sa = x_drives ? sx : sy, da = x_drives ? dx : dy;
  std::int64_t b = x_drives ? y1 : x1, sb = x_drives ? sy : sx, db = x_drives ? dy : dx;
  std::int64_t err = 2 * db - da;
  for (std::int64_t step = 0; step < da; ++step) {
    if (x_drives) {
      PLOT(d, a, b);
    } else {
      PLOT(d, b, a);
    }
    while (err >= 0) {
      b += sb;
      err -= 2 * da;
    }
    a += sa;
    err += 2 * db;
  }
  PLOT(d, x2, y2);
  end_set_reset(d);
}

template <class M>
[[gnu::flatten, gnu::noinline]] void fill_box(M& machine, std::int32_t x1, std::int32_t y1,
                                              std::int32_t x2, std::int32_t y2, COLOR color) {
  check_vga();
  if (x1 == x2 && y1 == y2) return put_pixel(machine, x1, y1, color);
  if (x1 == x2) return draw_vertical_line(machine, x1, y1, y2, color);
  if (y1 == y2) return draw_horizontal_line(machine, x1, x2, y1, color);
  if (x2 < x1) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const std::int32_t left = x1;
  const std::int32_t right = x2;
  const std::int32_t top = y1;
  const std::int32_t bottom = y2;
  if (!on_screen(left, top) || !on_screen(right, bottom)) raise_outside_screen();

  // A byte column a run or more: the set/reset write opens in the first and closes in the last.
  const std::int32_t last_column = right / 8 - left / 8;
  std::int32_t column = 0;
  write_byte_columns(left, right, SCREEN_ADDRESS(left, top), [&](auto mask, std::uint32_t at) {
    const bool first = column == 0;
    const bool last = column == last_column;
    write_column(
        machine, at, bottom - top + 1,
        [&](auto& d) {
          if (first) begin_set_reset(d, color);
          set_column_mask(d, mask);
        },
        [&](auto& d) {
          if (last) end_set_reset(d);
        });
    ++column;
  });
}

}  // namespace VGA_GRAPHICS::detail
