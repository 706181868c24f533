#include <vga_graphics/run.hpp>
#include <vga_graphics/vga_graphics.hpp>

void CIRCLE() {
  VGA_GRAPHICS::INIT_VGA();
  VGA_GRAPHICS::DRAW_CIRCLE(320, 240, 100, VGA_GRAPHICS::COLOR::YELLOW);
  static_cast<void>(VGA_GRAPHICS::GET_KEY());
  VGA_GRAPHICS::CLOSE_VGA();
}

int main() { return frontend::run(CIRCLE); }
