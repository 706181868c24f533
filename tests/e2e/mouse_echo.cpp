// A program for the mouse's end-to-end tests, in the window, headless and on the page: writes
// what the mouse driver reports on standard output and marks each press on the screen, until
// Enter.
//
//   buttons N              after the reset: the driver's number of buttons (0: none)
//   press left X Y         a press of the left (or right) button at (X, Y), marked by a 5 x 5
//   release left X Y       box in the next colour; and each release
//   key WORD               each keystroke word GET_KEY returns; Enter (character 0Dh) ends
//
// It polls the mouse and the keyboard (KEY_PRESSED) in turn, showing the cursor all along; without
// a mouse driver, the keyboard alone.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "vga_graphics/run.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;

void MOUSE_ECHO() {
  INIT_VGA();
  const std::uint32_t buttons = RESET_MOUSE();
  std::printf("buttons %u\n", static_cast<unsigned>(buttons));
  std::fflush(stdout);
  if (buttons > 0) SHOW_MOUSE();
  int colour = 0;
  for (;;) {
    for (const MOUSE_BUTTON button : {MOUSE_BUTTON::LEFT, MOUSE_BUTTON::RIGHT}) {
      if (buttons == 0) break;  // no mouse: the keyboard alone
      const char* name = button == MOUSE_BUTTON::LEFT ? "left" : "right";
      const MOUSE_CLICKS press = GET_MOUSE_PRESS(button);
      if (press.count > 0) {
        std::printf("press %s %d %d\n", name, static_cast<int>(press.x), static_cast<int>(press.y));
        colour = colour % 15 + 1;
        FILL_BOX(std::max(press.x - 2, 0), std::max(press.y - 2, 0), std::min(press.x + 2, 639),
                 std::min(press.y + 2, 479), static_cast<COLOR>(colour));
      }
      const MOUSE_CLICKS release = GET_MOUSE_RELEASE(button);
      if (release.count > 0) {
        std::printf("release %s %d %d\n", name, static_cast<int>(release.x),
                    static_cast<int>(release.y));
      }
      std::fflush(stdout);
    }
    if (buttons > 0) static_cast<void>(GET_MOUSE_STATE());
    if (KEY_PRESSED()) {
      const std::uint32_t key = GET_KEY();
      std::printf("key %04X\n", static_cast<unsigned>(key));
      std::fflush(stdout);
      if ((key & 0xFF) == 0x0D) break;
    }
  }
  CLOSE_VGA();
}

}  // namespace

int main() { return frontend::run(MOUSE_ECHO); }
