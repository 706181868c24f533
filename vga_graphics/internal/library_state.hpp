// The library-wide VGA-mode state: one instance each, alive for the whole run.
#pragma once

#include <array>
#include <cstdint>

#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS::detail {

// True from a successful INIT_VGA to a successful CLOSE_VGA.
extern bool VGA_ACTIVE;
// The video mode found by the last INIT_VGA made out of VGA mode, also when it then raised
// NO_VGA_ERROR; CLOSE_VGA puts it back.
extern std::uint8_t SAVED_MODE;
// True while the library's last write to GC 1 (Enable Set/Reset) was not 0: a one-colour
// operation is running, or one raised OUTSIDE_SCREEN_ERROR and left GC 1 at FFh.
extern bool set_reset_left_on;
// The attribute registers as the BIOS set them for mode 12h, saved by INIT_VGA.
extern PALETTE SAVED_PALETTE;

inline constexpr std::size_t GLYPH_HEIGHT = 14;
inline constexpr std::size_t GLYPH_COUNT = 256;
// The ROM 8 x 14 font: row r of the glyph for code g at 14 * g + r, bit 7 the leftmost pixel.
// Never cleared; it keeps the last font loaded.
extern std::array<std::uint8_t, GLYPH_COUNT * GLYPH_HEIGHT> FONT_TABLE;

// The library's errors, raised out of line so that the drawing code around them stays small.
[[noreturn]] void raise_not_in_vga();
[[noreturn]] void raise_outside_screen();

// CHECK_VGA, for the drawing code.
inline void check_vga() {
  if (!VGA_ACTIVE) [[unlikely]]
    raise_not_in_vga();
}

// Every variable above back at its value when the program starts, for a test or a fuzzer's input
// that starts the library afresh in the same process. The library itself never calls it.
inline void reset_library_state() {
  VGA_ACTIVE = false;
  SAVED_MODE = 0;
  set_reset_left_on = false;
  SAVED_PALETTE = {};
  FONT_TABLE = {};
}

}  // namespace VGA_GRAPHICS::detail
