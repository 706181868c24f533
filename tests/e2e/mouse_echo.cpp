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
//
// The driver counts a button's presses and its releases apart, each since the last call for it:
// a click that comes between the press call and the release call shows its release at once and
// its press only at the next poll, and one poll may see both. A button's presses and releases
// come in turn, press first, so each is told in that turn: a release waits for the press before
// it, which a later poll counts. A count of several is as many lines, all at the last one's
// place.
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
  // For each button: presses and releases counted and not told yet, where the last of each was,
  // and whether the last one told was a press.
  struct Pending {
    std::uint32_t presses = 0;
    std::uint32_t releases = 0;
    MOUSE_CLICKS press;
    MOUSE_CLICKS release;
    bool held = false;
  } pending[2];
  for (;;) {
    for (const MOUSE_BUTTON button : {MOUSE_BUTTON::LEFT, MOUSE_BUTTON::RIGHT}) {
      if (buttons == 0) break;  // no mouse: the keyboard alone
      const bool left = button == MOUSE_BUTTON::LEFT;
      const char* name = left ? "left" : "right";
      Pending& p = pending[left ? 0 : 1];
      const MOUSE_CLICKS press = GET_MOUSE_PRESS(button);
      if (press.count > 0) {
        p.presses += press.count;
        p.press = press;
      }
      const MOUSE_CLICKS release = GET_MOUSE_RELEASE(button);
      if (release.count > 0) {
        p.releases += release.count;
        p.release = release;
      }
      for (;;) {
        if (!p.held && p.presses > 0) {
          --p.presses;
          std::printf("press %s %d %d\n", name, static_cast<int>(p.press.x),
                      static_cast<int>(p.press.y));
          colour = colour % 15 + 1;
          FILL_BOX(std::max(p.press.x - 2, 0), std::max(p.press.y - 2, 0),
                   std::min(p.press.x + 2, 639), std::min(p.press.y + 2, 479),
                   static_cast<COLOR>(colour));
        } else if (p.held && p.releases > 0) {
          --p.releases;
          std::printf("release %s %d %d\n", name, static_cast<int>(p.release.x),
                      static_cast<int>(p.release.y));
        } else {
          break;
        }
        p.held = !p.held;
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
