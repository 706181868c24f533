// The 640x480 screen as the tests see it: the adapter's memory layout, a copy of the four
// planes that expected pictures are painted into pixel by pixel, and a comparison of two copies
// that says where they differ.
#pragma once

#include <gtest/gtest.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "vga_graphics/vga_graphics.hpp"

namespace test {

// The ends of the 32-bit coordinate range.
constexpr std::int32_t MAX_INT32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t MIN_INT32 = std::numeric_limits<std::int32_t>::min();

// Bytes in one plane: 80 bytes a row, 480 rows.
constexpr std::uint32_t PLANE_BYTES = 80 * 480;

// A point in 64-bit coordinates, so that points past the 32-bit range can be named.
struct Pixel {
  std::int64_t x;
  std::int64_t y;
  friend auto operator<=>(const Pixel&, const Pixel&) = default;
};

// The CPU address of the byte holding pixel (x, y): A0000h + 80 y + x / 8.
inline std::uint32_t address_of(std::int64_t x, std::int64_t y) {
  return static_cast<std::uint32_t>(0xA0000 + 80 * y + x / 8);
}
// The bit of pixel column x within its byte: 80h >> x mod 8.
inline unsigned mask_of(std::int64_t x) { return 0x80u >> (x % 8); }

// The four planes, as copied straight out of the adapter.
struct Screen {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4 * PLANE_BYTES);
  friend bool operator==(const Screen&, const Screen&) = default;

  // The byte at `offset` of plane `plane`.
  std::uint8_t at(int plane, std::uint32_t offset) const {
    return bytes[static_cast<std::size_t>(plane) * PLANE_BYTES + offset];
  }
  // The colour of pixel (x, y), bit n from plane n.
  int pixel(std::int64_t x, std::int64_t y) const {
    const std::uint32_t offset = address_of(x, y) - 0xA0000;
    int colour = 0;
    for (int plane = 0; plane < 4; ++plane)
      colour |= (at(plane, offset) & mask_of(x) ? 1 : 0) << plane;
    return colour;
  }
  // Gives pixel (x, y) bits 0-3 of `colour`, one bit to each plane.
  void paint(std::int64_t x, std::int64_t y, int colour) {
    const std::uint32_t offset = address_of(x, y) - 0xA0000;
    for (std::size_t plane = 0; plane < 4; ++plane) {
      std::uint8_t& byte = bytes[plane * PLANE_BYTES + offset];
      byte =
          static_cast<std::uint8_t>((colour >> plane) & 1 ? byte | mask_of(x) : byte & ~mask_of(x));
    }
  }
  // The same for a colour literal: BORDER (16) paints black.
  void paint(std::int64_t x, std::int64_t y, VGA_GRAPHICS::COLOR colour) {
    paint(x, y, static_cast<int>(colour));
  }
};

// The two screens hold the same planes; else where they differ: the count of differing pixels,
// the first of them (coordinates and both colours) and a few more.
::testing::AssertionResult same_screen(const Screen& actual, const Screen& expected);

}  // namespace test
