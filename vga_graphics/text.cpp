// Text in the ROM 8 x 14 font: each glyph row is shifted into place with a 16-bit carry word and
// written a whole screen byte at a time, the glyph bits as the Bit Mask of the set/reset write, so
// that only glyph pixels change.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "library_state.hpp"
#include "registers.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

using namespace detail;

namespace {

// The largest x + 8k for which byte k of a text row is written (x + 8k + 16 <= 639): the byte
// columns 78 and 79 of a row are never written.
constexpr std::int64_t LAST_TEXT_BYTE_COLUMN = SCREEN_WIDTH - 1 - 16;

// Writes glyph row `r` of every character of `text` into the bytes from start + 80 r on, then the
// trailing byte with the right-hand pixels of the last character, as far as the right-edge rule
// lets it: one run. x >= 0, so at most 78 bytes of the row are reached.
void draw_text_row(std::int32_t x, std::uint32_t r, std::uint32_t start, std::string_view text) {
  const std::uint32_t address = start + BYTES_PER_ROW * r;
  const int s = static_cast<int>(static_cast<std::uint32_t>(x) & 7u);
  const std::size_t n = text.size();
  // The bytes written: k = 0 to n while x + 8 k stays within the right-edge rule.
  if (std::int64_t{x} > LAST_TEXT_BYTE_COLUMN) return;
  const auto fit = static_cast<std::size_t>((LAST_TEXT_BYTE_COLUMN - x) / 8) + 1;
  const std::size_t bytes = std::min(n + 1, fit);
  constexpr std::uint32_t byte_operations =
      operations_of([](auto& d) { plot_at(d, VIDEO_MEMORY, 0xFF); });
  const auto run = [&](auto& d) __attribute__((always_inline)) {
    std::uint16_t carry = 0;
    for (std::size_t k = 0; k < bytes; ++k) {
      std::uint8_t mask;
      if (k < n) {
        const auto code = static_cast<unsigned char>(text[k]);
        const std::uint8_t glyph_row = FONT_TABLE[GLYPH_HEIGHT * code + r];
        carry = static_cast<std::uint16_t>((carry & 0xFF00u) | glyph_row);
        carry = std::rotr(carry, s);
        mask = static_cast<std::uint8_t>(carry & 0xFFu);
        carry = static_cast<std::uint16_t>(carry >> (8 - s));
      } else {  // the trailing byte: the right s pixels of the last character
        mask = static_cast<std::uint8_t>(std::rotr(carry, s) & 0xFFu);
      }
      plot_at(d, address + static_cast<std::uint32_t>(k), mask);
    }
  };
  as_run(static_cast<std::uint32_t>(bytes) * byte_operations, run);
}

}  // namespace

void PUT_TEXT(std::int32_t x, std::int32_t y, COLOR color, std::string_view text) {
  CHECK_VGA();
  // A text starting left of the screen or above it is refused before any register is written.
  if (x < 0 || y < 0) throw OUTSIDE_SCREEN_ERROR{};
  begin_set_reset(door, color);
  const std::uint32_t start = SCREEN_ADDRESS(x, y);
  for (std::uint32_t r = 0; r < GLYPH_HEIGHT; ++r) {
    // Rows below the screen are skipped; 64-bit so that y near the 32-bit limit cannot overflow.
    if (std::int64_t{y} + r > SCREEN_HEIGHT - 1) continue;
    draw_text_row(x, r, start, text);
  }
  end_set_reset(door);
}

}  // namespace VGA_GRAPHICS
