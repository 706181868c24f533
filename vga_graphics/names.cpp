// The names of the COLOR and PUT_MODE literals and the full name of the SCREEN_BUFFER type.
//
// These are the library's start-up step. Here they are constant tables and a constant, all
// initialised at compile time: they exist before main runs, in a program's first instruction as
// in its last, and no code runs at start-up to set them up. The SCREEN_BUFFER type comes with its
// creation and end-of-life operations, its constructor and destructor; the name is all there is
// left to register. Nothing here touches the adapter or the VGA-mode state.
#include <array>
#include <cstddef>
#include <ostream>
#include <string_view>

#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

namespace {

// Indexed by colour code.
constexpr std::array<std::string_view, 17> COLOR_NAMES{
    "BLACK",     "BLUE",          "GREEN",     "CYAN",       "RED",         "MAGENTA",
    "BROWN",     "LIGHT_GRAY",    "DARK_GRAY", "LIGHT_BLUE", "LIGHT_GREEN", "LIGHT_CYAN",
    "LIGHT_RED", "LIGHT_MAGENTA", "YELLOW",    "WHITE",      "BORDER",
};

// Indexed by the mode's code / 8: the function-select field of GC 3.
constexpr std::array<std::string_view, 4> PUT_MODE_NAMES{"PUT_FORCE", "PUT_AND", "PUT_OR",
                                                         "PUT_XOR"};

}  // namespace

constinit const std::string_view SCREEN_BUFFER::type_name{"VGA_GRAPHICS.SCREEN_BUFFER"};

std::string_view to_string(COLOR color) noexcept {
  const auto code = static_cast<std::size_t>(color);
  return code < COLOR_NAMES.size() ? COLOR_NAMES[code] : std::string_view{};
}

std::string_view to_string(PUT_MODE mode) noexcept {
  const auto code = static_cast<std::size_t>(mode);
  if (code % 8 != 0 || code / 8 >= PUT_MODE_NAMES.size()) return {};
  return PUT_MODE_NAMES[code / 8];
}

std::ostream& operator<<(std::ostream& out, COLOR color) { return out << to_string(color); }

std::ostream& operator<<(std::ostream& out, PUT_MODE mode) { return out << to_string(mode); }

}  // namespace VGA_GRAPHICS
