// Pixels and screen clearing: one pixel at a time through the set/reset write, the whole screen a
// byte (eight pixels of all four planes) at a time, and a pixel read back plane by plane.
#include <cstdint>

#include "registers.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

using namespace detail;

void CLEAR_SCREEN(COLOR color) {
  CHECK_VGA();
  SET_SET_RESET(color);
  SET_BIT_MASK(0xFF);
  SET_ENABLE_SET_RESET(0xFF);
  for (std::uint32_t address = VIDEO_MEMORY; address < VIDEO_MEMORY + SCREEN_BYTES; ++address) {
    LATCH_AND_WRITE(address, 0xFF);
  }
  END_SET_RESET();
}

// The viewer calls this once per pixel of its picture: four register writes, one latch read and
// one byte write, nothing more.
void PUT_PIXEL(std::int32_t x, std::int32_t y, COLOR color) {
  CHECK_VGA();
  // On the screen: set/reset on (four operations), the pixel and set/reset off (two), a plain
  // run where the machine grants one.
  if (ON_SCREEN(x, y) && platform::PLAIN_RUN(4 + PLOT_OPERATIONS + 2)) {
    // BEGIN_SET_RESET, without noting GC 1 on in between: nothing here can raise.
    SET_SET_RESET<PLAIN>(color);
    SET_GC_REGISTER<PLAIN>(GC_ENABLE_SET_RESET, 0xFF);
    PLOT_ON_SCREEN<PLAIN>(x, y);
    END_SET_RESET<PLAIN>();
    return;
  }
  BEGIN_SET_RESET(color);
  PLOT(x, y);  // an off-screen pixel raises here and leaves GC 1 at FFh
  END_SET_RESET();
}

COLOR GET_PIXEL(std::int32_t x, std::int32_t y) {
  const std::uint32_t address = SCREEN_ADDRESS(x, y);
  const std::uint8_t mask = PIXEL_MASK(x);
  unsigned result = 0;
  CHECK_VGA();
  // Off the screen the address may lie anywhere; refuse before anything is read.
  if (!ON_SCREEN(x, y)) throw OUTSIDE_SCREEN_ERROR{};
  SET_BIT_MASK(0xFF);
  for (std::uint8_t plane = 4; plane-- > 0;) {  // planes 3, 2, 1, 0: colour bits 3 to 0
    result <<= 1;
    SET_READ_MAP(plane);
    if ((platform::VIDEO_READ(address) & mask) != 0) result |= 1u;
  }
  return static_cast<COLOR>(result);
}

}  // namespace VGA_GRAPHICS
