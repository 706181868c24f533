// Screen buffers, for any machine class M: saving a screen rectangle in planar form and putting it
// back anywhere, combined with the screen by the adapter's own write logic.
#pragma once

#include <array>
#include <cstdint>

#include "library_state.hpp"
#include "registers.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS::detail {

// A buffer's storage and size, as the screen operations take it: a moved-from buffer has width 0.
template <class Byte>
struct Stored {
  Byte* bytes;
  std::int32_t width;
  std::int32_t height;
};

// The rectangle may reach column 638 and row 478, never column 639 or row 479. Besides keeping
// the rectangle on the screen, this keeps GET_SCREEN's extra read at the end of each row (which
// can fall on the first byte of the next row) inside the screen's 38400 bytes.
inline constexpr std::int64_t RIGHT_LIMIT = 639;
inline constexpr std::int64_t BOTTOM_LIMIT = 479;

// The bytes per row and plane: width / 8 rounded up.
constexpr std::uint32_t bytes_per_row(std::int32_t width) {
  return (static_cast<std::uint32_t>(width) + 7u) / 8u;
}

// The checks both screen operations make before they touch the adapter, in this order.
template <class Byte>
inline void check_rectangle(const Stored<Byte>& buffer, std::int32_t x, std::int32_t y) {
  check_vga();
  if (buffer.width == 0) throw SCREEN_BUFFER_ERROR{};  // moved from
  // In 64 bits, so that neither sum can overflow; a negative x or y is off the screen too.
  if (x < 0 || y < 0 || std::int64_t{x} + buffer.width > RIGHT_LIMIT ||
      std::int64_t{y} + buffer.height > BOTTOM_LIMIT) {
    raise_outside_screen();
  }
}

constexpr std::uint8_t low_byte(unsigned value) { return static_cast<std::uint8_t>(value & 0xFFu); }

template <class M>
[[gnu::flatten, gnu::noinline]] void get_screen(M& machine, const Stored<std::uint8_t>& buffer,
                                                std::int32_t x, std::int32_t y) {
  check_rectangle(buffer, x, y);
  const std::uint32_t n = bytes_per_row(buffer.width);
  const unsigned s = static_cast<std::uint32_t>(x) & 7u;
  std::uint8_t* stored = buffer.bytes;
  for (std::uint8_t plane = 4; plane-- > 0;) {  // planes 3, 2, 1, 0
    std::int32_t row = y;
    // Each row n + 1 reads at ascending addresses, taken into `screen` first: stored byte k takes
    // the low 8 - s bits of screen byte k and the high s bits of screen byte k + 1.
    in_runs(
        machine, static_cast<std::uint32_t>(buffer.height), n + 1,
        [&](auto& d) {
          if (plane == 3) SET_BIT_MASK(d, 0xFF);
          SET_READ_MAP(d, plane);
        },
        [&](auto& d) {
          const std::uint32_t address = SCREEN_ADDRESS(x, row++);
          std::array<std::uint8_t, BYTES_PER_ROW + 1> screen;
          for (std::uint32_t k = 0; k <= n; ++k) screen[k] = d.video_read(address + k);
          for (std::uint32_t k = 0; k < n; ++k) {
            *stored++ =
                low_byte((unsigned{screen[k]} << s) | (unsigned{screen[k + 1]} >> (8u - s)));
          }
        },
        nothing);
  }
}

template <class M>
[[gnu::flatten, gnu::noinline]] void put_screen(M& machine,
                                                const Stored<const std::uint8_t>& buffer,
                                                std::int32_t x, std::int32_t y, PUT_MODE mode) {
  check_rectangle(buffer, x, y);
  const std::int32_t width = buffer.width;
  const std::int32_t right = x + width - 1;  // on the screen after the check
  const unsigned s = static_cast<std::uint32_t>(x) & 7u;
  std::uint8_t first = LEFT_MASK(x);
  const std::uint8_t last = RIGHT_MASK(right);
  if (x / 8 == right / 8) first &= last;  // the row lies within one screen byte
  // Each row takes exactly n stored bytes: the first screen byte under `first`, `whole` bytes
  // under FFh and, when pixels remain, the last under `last`, from a stored byte of its own when
  // more than s pixels remain, else from the carry alone.
  const std::int32_t after_first = width - static_cast<std::int32_t>(8u - s);
  const std::uint32_t whole = after_first > 7 ? static_cast<std::uint32_t>(after_first) / 8 : 0;
  const std::int32_t remaining = after_first - static_cast<std::int32_t>(8 * whole);
  const bool last_byte = remaining > 0;
  const bool last_taken = remaining > static_cast<std::int32_t>(s);
  constexpr std::uint32_t mask_operations = operations_of([](auto& d) { SET_BIT_MASK(d, 0); });
  const std::uint32_t row_operations =
      3 * mask_operations + (1 + whole + (last_byte ? 1 : 0)) * byte_write_operations;

  // The buffer is processor data: a one-colour operation that raised OUTSIDE_SCREEN_ERROR left
  // GC 1 at FFh, under which every plane would take GC 0's colour instead, so turn it off first.
  const bool set_reset_on = set_reset_left_on;
  const std::uint8_t* stored = buffer.bytes;
  for (std::uint8_t plane = 4; plane-- > 0;) {  // planes 3, 2, 1, 0
    std::int32_t row = y;
    in_runs(
        machine, static_cast<std::uint32_t>(buffer.height), row_operations,
        [&](auto& d) {
          if (plane == 3) {
            if (set_reset_on) SET_ENABLE_SET_RESET(d, 0);
            SET_DATA_ROTATE(d, static_cast<std::uint8_t>(mode));
          }
          SET_MAP_MASK(d, static_cast<std::uint8_t>(1u << plane));
        },
        [&](auto& d) {
          // Screen byte j of the row gets the low s bits of stored byte j - 1 (the carry) and the
          // high 8 - s bits of stored byte j.
          std::uint32_t address = SCREEN_ADDRESS(x, row++);
          unsigned b = *stored++;
          SET_BIT_MASK(d, first);
          LATCH_AND_WRITE(d, address++, low_byte(b >> s));
          unsigned carry = low_byte(b << (8u - s));
          SET_BIT_MASK(d, 0xFF);
          for (std::uint32_t k = 0; k < whole; ++k) {
            b = *stored++;
            LATCH_AND_WRITE(d, address++, low_byte(carry | (b >> s)));
            carry = low_byte(b << (8u - s));
          }
          SET_BIT_MASK(d, last);
          if (last_byte) {
            if (last_taken) carry |= unsigned{*stored++} >> s;
            LATCH_AND_WRITE(d, address, low_byte(carry));
          }
        },
        [&](auto& d) {
          if (plane == 0) {
            SET_DATA_ROTATE(d, 0x00);
            SET_MAP_MASK(d, 0x0F);
          }
        });
  }
}

}  // namespace VGA_GRAPHICS::detail
