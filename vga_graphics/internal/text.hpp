// Text in the ROM 8 x 14 font, for any machine class M: each glyph row is shifted into place with a
// 16-bit carry word and written a whole screen byte at a time, the glyph bits as the Bit Mask of
// the set/reset write, so that only glyph pixels change.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "library_state.hpp"
#include "registers.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS::detail {

// The largest x + 8k for which byte k of a text row is written (x + 8k + 16 <= 639): the byte
// columns 78 and 79 of a row are never written.
inline constexpr std::int64_t LAST_TEXT_BYTE_COLUMN = SCREEN_WIDTH - 1 - 16;

template <class M>
[[gnu::flatten, gnu::noinline]] void put_text(M& machine, std::int32_t x, std::int32_t y,
                                              COLOR color, std::string_view text) {
  check_vga();
  // A text starting left of the screen or above it is refused before any register is written.
  if (x < 0 || y < 0) raise_outside_screen();
  const std::uint32_t start = SCREEN_ADDRESS(x, y);
  const int s = static_cast<int>(static_cast<std::uint32_t>(x) & 7u);
  const std::size_t n = text.size();
  // The bytes of each row written: k = 0 to n while x + 8 k stays within the right-edge rule.
  // x >= 0, so at most 78.
  const std::size_t bytes =
      std::int64_t{x} > LAST_TEXT_BYTE_COLUMN
          ? 0
          : std::min(n + 1, static_cast<std::size_t>((LAST_TEXT_BYTE_COLUMN - x) / 8) + 1);
  // The rows on the screen, from the top: rows below row 479 are skipped.
  const auto rows = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(SCREEN_HEIGHT - std::int64_t{y}, 0, GLYPH_HEIGHT));
  constexpr std::uint32_t byte_operations =
      operations_of([](auto& d) { plot_at(d, VIDEO_MEMORY, 0xFF); });

  // Glyph row r of every character into the bytes from start + 80 r on, then the trailing byte
  // with the right-hand pixels of the last character, as far as the right-edge rule lets it.
  // `shift` is s; a constant 0 for a text that starts on a byte, where the carry stays 0 and each
  // mask is the glyph row itself, so that the compiler drops what that case does not need.
  const auto draw = [&](auto shift) {
    std::uint32_t r = 0;
    const auto draw_row = [&](auto& d) {
      const std::uint32_t address = start + BYTES_PER_ROW * r;
      std::uint16_t carry = 0;
      for (std::size_t k = 0; k < bytes; ++k) {
        std::uint8_t mask;
        if (k < n) {
          const auto code = static_cast<unsigned char>(text[k]);
          const std::uint8_t glyph_row = FONT_TABLE[GLYPH_HEIGHT * code + r];
          carry = static_cast<std::uint16_t>((carry & 0xFF00u) | glyph_row);
          carry = std::rotr(carry, shift);
          mask = static_cast<std::uint8_t>(carry & 0xFFu);
          carry = static_cast<std::uint16_t>(carry >> (8 - shift));
        } else {  // the trailing byte: the right s pixels of the last character
          mask = static_cast<std::uint8_t>(std::rotr(carry, shift) & 0xFFu);
        }
        plot_at(d, address + static_cast<std::uint32_t>(k), mask);
      }
      ++r;
    };
    in_runs(
        machine, rows, static_cast<std::uint32_t>(bytes) * byte_operations,
        [&](auto& d) { begin_set_reset(d, color); }, draw_row, [](auto& d) { end_set_reset(d); });
  };
  if (s == 0) {
    draw(std::integral_constant<int, 0>{});
  } else {
    draw(s);
  }
}

}  // namespace VGA_GRAPHICS::detail
