// A small program on the graphics library for the text mode tests: it enters VGA mode, waits for
// a key, leaves VGA mode (the BIOS sets text mode 03h), writes the text below into the screen's
// character cells through the B8000h window, and waits for a key again.
//   - "HI" in white on blue in the top left and bottom left cells (columns 0-1 of rows 0 and 24);
//   - every character code 00h-FFh, 64 to a row in rows 4-7 from column 8 on, character c in
//     colour 1 + c mod 15 on background c / 64 (black, blue, green, cyan).
// The cells are listed in text_screen.hpp, which the tests share.
#include "text_screen.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/run.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

void TEXT_SCREEN() {
  VGA_GRAPHICS::INIT_VGA();
  static_cast<void>(VGA_GRAPHICS::GET_KEY());
  VGA_GRAPHICS::CLOSE_VGA();
  for (const text_screen::Cell& cell : text_screen::cells()) {
    const auto address = static_cast<std::uint32_t>(0xB8000 + 2 * (cell.row * 80 + cell.column));
    VGA_GRAPHICS::platform::VIDEO_WRITE(address, cell.character);
    VGA_GRAPHICS::platform::VIDEO_WRITE(address + 1, cell.attribute);
  }
  static_cast<void>(VGA_GRAPHICS::GET_KEY());
}

}  // namespace

int main() { return frontend::run(TEXT_SCREEN); }
