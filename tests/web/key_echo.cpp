// A program for the browser tests: shows every keystroke word GET_KEY returns, on the screen and
// on standard output (four hex digits a line), until Enter (1C0Dh; Ctrl+M, 320Dh, goes on).
#include <cstdint>
#include <cstdio>
#include <string>

#include "vga_graphics/run.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

void KEY_ECHO() {
  using namespace VGA_GRAPHICS;
  INIT_VGA();
  PUT_TEXT(8, 8, COLOR::WHITE, "Keystroke words GET_KEY returns (Enter ends):");
  std::int32_t y = 30;
  for (;;) {
    const std::uint32_t word = GET_KEY();
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(word));
    std::printf("%s\n", text);
    std::fflush(stdout);
    PUT_TEXT(8, y, COLOR::LIGHT_GREEN, text);
    y = y + 16 > 464 ? 30 : y + 16;
    if (word == 0x1C0Du) break;
  }
  CLOSE_VGA();
}

}  // namespace

int main() { return frontend::run(KEY_ECHO); }
