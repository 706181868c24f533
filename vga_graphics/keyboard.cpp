// The keyboard, through the keyboard BIOS (INT 16h). Works in or out of VGA mode and touches
// neither the adapter nor the library's state.
#include <cstdint>

#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

namespace {

constexpr std::uint8_t KEYBOARD_BIOS = 0x16;
constexpr std::uint16_t READ_KEYSTROKE = 0x0000;             // AH = 00h
constexpr std::uint16_t ENHANCED_KEYSTROKE_STATUS = 0x1100;  // AH = 11h

}  // namespace

bool KEY_PRESSED() {
  platform::REGISTER_SET registers;
  registers.AX = ENHANCED_KEYSTROKE_STATUS;
  platform::REAL_MODE_INTERRUPT(KEYBOARD_BIOS, registers);
  // The BIOS clears the zero flag when a keystroke is waiting.
  return (registers.FLAGS & platform::ZERO_FLAG) == 0;
}

std::uint32_t GET_KEY_CODE() {
  platform::REGISTER_SET registers;
  registers.AX = READ_KEYSTROKE;
  platform::REAL_MODE_INTERRUPT(KEYBOARD_BIOS, registers);
  return registers.AX;  // scan code in bits 8-15, character code in bits 0-7
}

std::uint32_t GET_KEY() { return GET_KEY_CODE(); }

}  // namespace VGA_GRAPHICS
