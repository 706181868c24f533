// Lines and filled boxes (the drawing in internal/lines.hpp): the straight lines and the box write
// whole screen bytes under at most three Bit Masks; the general line steps pixel by pixel with an
// integer error term.
#include "binding.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

using detail::on_attached;
using platform::Binding;

void DRAW_VERTICAL_LINE(std::int32_t x, std::int32_t y1, std::int32_t y2, COLOR color) {
  on_attached<&Binding::draw_vertical_line>(x, y1, y2, color);
}

void DRAW_HORIZONTAL_LINE(std::int32_t x1, std::int32_t x2, std::int32_t y, COLOR color) {
  on_attached<&Binding::draw_horizontal_line>(x1, x2, y, color);
}

void DRAW_LINE(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, COLOR color) {
  on_attached<&Binding::draw_line>(x1, y1, x2, y2, color);
}

void FILL_BOX(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, COLOR color) {
  on_attached<&Binding::fill_box>(x1, y1, x2, y2, color);
}

}  // namespace VGA_GRAPHICS
