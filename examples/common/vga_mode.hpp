// The example programs' main procedures, shaped as the viewer's: the program's body runs in VGA
// mode, and a failed switch to graphics mode is reported on standard output instead.
#pragma once

#include <cstdio>

#include "vga_graphics/vga_graphics.hpp"

namespace examples {

// INIT_VGA, `body`, CLOSE_VGA; "Couldn't switch to VGA mode" when INIT_VGA raises NO_VGA_ERROR.
// Any other error leaves, with the screen as the error left it.
inline void in_vga_mode(void (*body)()) {
  try {
    VGA_GRAPHICS::INIT_VGA();
    body();
    VGA_GRAPHICS::CLOSE_VGA();
  } catch (const VGA_GRAPHICS::NO_VGA_ERROR&) {
    std::fputs("Couldn't switch to VGA mode\n", stdout);
  }
}

}  // namespace examples
