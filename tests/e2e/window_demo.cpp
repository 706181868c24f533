// A small program on the graphics library for the window's end-to-end tests.
//
//   window_demo          Draws four quadrants (BLUE top left, LIGHT_RED top right, YELLOW bottom
//                        left, LIGHT_CYAN bottom right) with a WHITE pixel in the top left and
//                        bottom right corners. Writes every keystroke word GET_KEY returns on
//                        standard output as four hex digits and a line feed, until one with
//                        character code 0Dh. Then leaves VGA mode, writes "HI" in white on blue
//                        in the two top left, bottom left and bottom right character cells of
//                        text mode 03h, and
//                        writes the words of further keystrokes the same way until the next one
//                        with character code 0Dh.
//   window_demo forever  Fills the screen with BLUE, GREEN, CYAN, ... in turn and never reads the
//                        keyboard.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "vga_graphics/platform.hpp"
#include "vga_graphics/run.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using VGA_GRAPHICS::COLOR;

bool forever = false;

void echo_keys_until_enter() {
  for (;;) {
    const std::uint32_t key = VGA_GRAPHICS::GET_KEY();
    std::printf("%04X\n", static_cast<unsigned>(key));
    std::fflush(stdout);
    if ((key & 0xFF) == 0x0D) return;
  }
}

// Character and attribute at text cell (column, row) of mode 03h, through the B8000h window.
void put_cell(int column, int row, char character, std::uint8_t attribute) {
  const auto address = static_cast<std::uint32_t>(0xB8000 + 2 * (row * 80 + column));
  VGA_GRAPHICS::platform::VIDEO_WRITE(address, static_cast<std::uint8_t>(character));
  VGA_GRAPHICS::platform::VIDEO_WRITE(address + 1, attribute);
}

void WINDOW_DEMO() {
  VGA_GRAPHICS::INIT_VGA();
  if (forever) {
    for (int colour = 1;; colour = colour % 15 + 1) {
      VGA_GRAPHICS::FILL_BOX(0, 0, 639, 479, static_cast<COLOR>(colour));
    }
  }
  VGA_GRAPHICS::FILL_BOX(0, 0, 319, 239, COLOR::BLUE);
  VGA_GRAPHICS::FILL_BOX(320, 0, 639, 239, COLOR::LIGHT_RED);
  VGA_GRAPHICS::FILL_BOX(0, 240, 319, 479, COLOR::YELLOW);
  VGA_GRAPHICS::FILL_BOX(320, 240, 639, 479, COLOR::LIGHT_CYAN);
  VGA_GRAPHICS::PUT_PIXEL(0, 0, COLOR::WHITE);
  VGA_GRAPHICS::PUT_PIXEL(639, 479, COLOR::WHITE);
  echo_keys_until_enter();
  VGA_GRAPHICS::CLOSE_VGA();

  for (const auto& [column, row] : {std::array<int, 2>{0, 0}, {0, 24}, {78, 24}}) {
    put_cell(column, row, 'H', 0x1F);
    put_cell(column + 1, row, 'I', 0x1F);
  }
  echo_keys_until_enter();
}

}  // namespace

int main(int argc, char** argv) {
  forever = argc > 1 && std::string_view(argv[1]) == "forever";
  return frontend::run(WINDOW_DEMO);
}
