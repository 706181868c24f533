// The mouse, through the mouse driver (INT 33h). Works in or out of VGA mode and touches neither
// the adapter nor the library's state.
#include <cstdint>

#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

namespace {

constexpr std::uint8_t MOUSE_DRIVER = 0x33;
constexpr std::uint16_t RESET = 0x0000;
constexpr std::uint16_t SHOW_CURSOR = 0x0001;
constexpr std::uint16_t HIDE_CURSOR = 0x0002;
constexpr std::uint16_t POSITION_AND_BUTTONS = 0x0003;
constexpr std::uint16_t PRESSES = 0x0005;
constexpr std::uint16_t RELEASES = 0x0006;
constexpr std::uint16_t INSTALLED = 0xFFFF;    // AX after a reset when a driver answers
constexpr std::uint16_t TWO_BUTTONS = 0xFFFF;  // BX of some drivers for a two-button mouse

platform::REGISTER_SET call(std::uint16_t function, std::uint16_t bx = 0) {
  platform::REGISTER_SET registers;
  registers.AX = function;
  registers.BX = bx;
  platform::REAL_MODE_INTERRUPT(MOUSE_DRIVER, registers);
  return registers;
}

// A coordinate register: a signed 16-bit value.
std::int32_t coordinate(std::uint16_t value) { return static_cast<std::int16_t>(value); }

MOUSE_CLICKS clicks(std::uint16_t function, MOUSE_BUTTON button) {
  const platform::REGISTER_SET registers = call(function, static_cast<std::uint16_t>(button));
  return {registers.BX, coordinate(registers.CX), coordinate(registers.DX), registers.AX};
}

}  // namespace

std::uint32_t RESET_MOUSE() {
  const platform::REGISTER_SET registers = call(RESET);
  if (registers.AX != INSTALLED) return 0;
  return registers.BX == TWO_BUTTONS ? 2 : registers.BX;
}

void SHOW_MOUSE() { static_cast<void>(call(SHOW_CURSOR)); }

void HIDE_MOUSE() { static_cast<void>(call(HIDE_CURSOR)); }

MOUSE_STATE GET_MOUSE_STATE() {
  const platform::REGISTER_SET registers = call(POSITION_AND_BUTTONS);
  return {registers.BX, coordinate(registers.CX), coordinate(registers.DX)};
}

MOUSE_CLICKS GET_MOUSE_PRESS(MOUSE_BUTTON button) { return clicks(PRESSES, button); }

MOUSE_CLICKS GET_MOUSE_RELEASE(MOUSE_BUTTON button) { return clicks(RELEASES, button); }

}  // namespace VGA_GRAPHICS
