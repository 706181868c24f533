// A program that asks for a screen buffer larger than any machine's memory. Every build, the
// sanitizer builds included, must raise STORAGE_ERROR for it, with no option set by hand.
#include <cstdint>
#include <limits>

#include "vga_graphics/run.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

void HUGE_BUFFER() {
  constexpr std::int32_t LARGEST = std::numeric_limits<std::int32_t>::max();
  const VGA_GRAPHICS::SCREEN_BUFFER buffer(LARGEST, LARGEST);
  static_cast<void>(buffer);
}

}  // namespace

int main() { return frontend::run(HUGE_BUFFER); }
