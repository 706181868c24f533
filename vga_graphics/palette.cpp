// The palette: the 17 attribute registers through the video BIOS and the transfer buffer.
#include <cstring>
#include <stdexcept>

#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

namespace {

constexpr std::uint8_t VIDEO_BIOS = 0x10;
constexpr std::size_t PALETTE_BYTES = sizeof(PALETTE::values);

// The transfer buffer, checked to hold the 17 palette bytes.
platform::TransferBuffer palette_transfer_buffer() {
  const platform::TransferBuffer buffer = platform::TRANSFER_BUFFER();
  if (buffer.size <= 16) throw STORAGE_ERROR{};
  return buffer;
}

// A COLOR made from a code above BORDER's names no entry of a PALETTE.
void check_entry(COLOR color) {
  if (static_cast<std::size_t>(color) >= PALETTE_BYTES) {
    throw std::out_of_range("VGA_GRAPHICS.PALETTE: no entry for this COLOR code");
  }
}

// AX = `function`, ES:DX = the real-mode address of the transfer buffer.
void call_palette_bios(std::uint16_t function, std::uint32_t address) {
  platform::REGISTER_SET registers;
  registers.AX = function;
  registers.ES = static_cast<std::uint16_t>(address / 16);
  registers.DX = static_cast<std::uint16_t>(address % 16);
  platform::REAL_MODE_INTERRUPT(VIDEO_BIOS, registers);
}

}  // namespace

PALETTE GET_PALETTE() {
  CHECK_VGA();
  const platform::TransferBuffer buffer = palette_transfer_buffer();
  call_palette_bios(0x1009, buffer.address);
  std::uint8_t area[PALETTE_BYTES];
  platform::CONVENTIONAL_COPY_IN(buffer.address, PALETTE_BYTES, area);
  PALETTE result;
  std::memcpy(result.values.data(), area, PALETTE_BYTES);
  return result;
}

void SET_PALETTE(const PALETTE& palette) {
  CHECK_VGA();
  const platform::TransferBuffer buffer = palette_transfer_buffer();
  std::uint8_t area[PALETTE_BYTES];
  std::memcpy(area, palette.values.data(), PALETTE_BYTES);
  platform::CONVENTIONAL_COPY_OUT(area, PALETTE_BYTES, buffer.address);
  call_palette_bios(0x1002, buffer.address);
}

void SET_PALETTE_ENTRY(PALETTE& palette, COLOR color, std::uint8_t value) {
  CHECK_VGA();
  check_entry(color);
  palette[color] = value;
}

std::uint8_t GET_PALETTE_ENTRY(const PALETTE& palette, COLOR color) {
  CHECK_VGA();
  check_entry(color);
  return palette[color];
}

}  // namespace VGA_GRAPHICS
