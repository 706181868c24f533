// Text in the ROM 8 x 14 font (the drawing in internal/text.hpp): each glyph row is shifted into
// place with a 16-bit carry word and written a whole screen byte at a time, the glyph bits as the
// Bit Mask of the set/reset write, so that only glyph pixels change.
#include <string_view>

#include "binding.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

void PUT_TEXT(std::int32_t x, std::int32_t y, COLOR color, std::string_view text) {
  detail::on_attached<&platform::Binding::put_text>(x, y, color, text);
}

}  // namespace VGA_GRAPHICS
