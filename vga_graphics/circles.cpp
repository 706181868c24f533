// Circles (the drawing in internal/circles.hpp): one quarter of the outline scanned with integer
// steps from the topmost point towards the centre row, each point written with its three mirror
// images.
#include "binding.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

void DRAW_CIRCLE(std::int32_t cx, std::int32_t cy, std::int32_t r, COLOR color) {
  detail::on_attached<&platform::Binding::draw_circle>(cx, cy, r, color);
}

}  // namespace VGA_GRAPHICS
