// Pixels and screen clearing (the drawing in internal/pixels.hpp): one pixel at a time through the
// set/reset write, the whole screen a byte (eight pixels of all four planes) at a time, and a pixel
// read back plane by plane.
#include "binding.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

using detail::on_attached;
using platform::Binding;

void CLEAR_SCREEN(COLOR color) { on_attached<&Binding::clear_screen>(color); }

void PUT_PIXEL(std::int32_t x, std::int32_t y, COLOR color) {
  on_attached<&Binding::put_pixel>(x, y, color);
}

COLOR GET_PIXEL(std::int32_t x, std::int32_t y) { return on_attached<&Binding::get_pixel>(x, y); }

}  // namespace VGA_GRAPHICS
