// The video modes the BIOS sets: their register tables and data-area values.
#pragma once

#include <array>
#include <cstdint>

#include "pc/pc.hpp"
#include "pc/vga/registers.hpp"

namespace pc::bios {

// The character heights of the ROM's two sets: 8 x 14 for the EGA's text mode and the graphics
// modes, 8 x 16 for the VGA's text mode.
inline constexpr std::uint8_t FONT_8X14_HEIGHT = 14;
inline constexpr std::uint8_t FONT_8X16_HEIGHT = 16;
// Bit 7 of a mode number asks the mode set to keep video memory.
inline constexpr std::uint8_t MODE_KEEP_MEMORY = 0x80;

// The registers and data-area values of one video mode, as a VGA BIOS keeps them in its
// parameter table.
struct VideoMode {
  std::uint8_t number;
  bool graphics_mode;
  std::uint8_t columns;
  std::uint8_t rows;
  std::uint8_t character_height;  // the ROM set a text mode loads, and the data area's height
  std::uint16_t page_size;
  std::uint16_t cursor_type;  // start line in the high byte
  std::uint8_t misc_output;
  std::array<std::uint8_t, vga::SEQ_COUNT - 1> sequencer;  // indexes 1-4
  std::array<std::uint8_t, vga::CRTC_COUNT> crtc;          // indexes 00h-18h
  std::array<std::uint8_t, vga::ATTR_COUNT> attribute;     // indexes 00h-14h
  std::array<std::uint8_t, vga::GC_COUNT> graphics;        // indexes 0-8
};

// 80 x 25 text in 9 x 16 cells, 720 x 400: mode 03h as a VGA's BIOS sets it.
extern const VideoMode MODE_03_VGA;
// 80 x 25 text in 8 x 14 cells, 640 x 350: mode 03h as an EGA's BIOS sets it.
extern const VideoMode MODE_03_EGA;
// 640 x 480 graphics in 16 colours, four planes.
extern const VideoMode MODE_12;

// The mode `number` as this BIOS sets it on `adapter`; nullptr for a mode it lacks.
const VideoMode* find_mode(std::uint8_t number, Adapter adapter);

}  // namespace pc::bios
