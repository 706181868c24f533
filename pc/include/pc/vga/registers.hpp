// The VGA adapter's I/O ports, register indexes and register bits, named once for the adapter
// model and the BIOS.
#pragma once

#include <array>
#include <cstdint>

namespace pc::vga {

// ---- I/O ports ----------------------------------------------------------------------------------
inline constexpr std::uint16_t ATTR_ADDRESS = 0x3C0;  // index and data writes, alternating
inline constexpr std::uint16_t ATTR_DATA_READ = 0x3C1;
inline constexpr std::uint16_t MISC_OUTPUT_WRITE = 0x3C2;  // read: Input Status 0
inline constexpr std::uint16_t INPUT_STATUS_0 = 0x3C2;
inline constexpr std::uint16_t SEQ_INDEX = 0x3C4;
inline constexpr std::uint16_t SEQ_DATA = 0x3C5;
inline constexpr std::uint16_t DAC_PEL_MASK = 0x3C6;
inline constexpr std::uint16_t DAC_READ_INDEX = 0x3C7;  // read: the DAC state
inline constexpr std::uint16_t DAC_WRITE_INDEX = 0x3C8;
inline constexpr std::uint16_t DAC_DATA = 0x3C9;
inline constexpr std::uint16_t FEATURE_CONTROL_READ = 0x3CA;
inline constexpr std::uint16_t MISC_OUTPUT_READ = 0x3CC;
inline constexpr std::uint16_t GC_INDEX = 0x3CE;
inline constexpr std::uint16_t GC_DATA = 0x3CF;
// The CRT controller and Input Status 1 (writes: Feature Control) answer in one of two blocks.
inline constexpr std::uint16_t CRTC_INDEX_MONO = 0x3B4;
inline constexpr std::uint16_t CRTC_DATA_MONO = 0x3B5;
inline constexpr std::uint16_t INPUT_STATUS_1_MONO = 0x3BA;
inline constexpr std::uint16_t CRTC_INDEX_COLOUR = 0x3D4;
inline constexpr std::uint16_t CRTC_DATA_COLOUR = 0x3D5;
inline constexpr std::uint16_t INPUT_STATUS_1_COLOUR = 0x3DA;  // reading it resets 3C0h to index
inline constexpr std::uint16_t COLOUR_BLOCK = 0x3D0;           // port & FFF0h

// ---- Misc Output
// ----------------------------------------------------------------------------------
inline constexpr std::uint8_t MISC_OUTPUT_BITS = 0xEF;
inline constexpr std::uint8_t MISC_COLOUR_IO = 0x01;   // CRTC at 3Dxh, not 3Bxh
inline constexpr std::uint8_t MISC_RAM_ENABLE = 0x02;  // the processor reaches video memory
inline constexpr std::uint8_t FEATURE_CONTROL_BITS = 0x03;
inline constexpr std::uint8_t INPUT_STATUS_0_VALUE = 0x70;  // switch sense and features high
inline constexpr std::uint8_t STATUS_DISPLAY_DISABLED = 0x01;
inline constexpr std::uint8_t STATUS_VERTICAL_RETRACE = 0x08;

// ---- Sequencer
// ------------------------------------------------------------------------------------
inline constexpr std::uint8_t SEQ_RESET = 0x00;
inline constexpr std::uint8_t SEQ_RESET_SYNCHRONOUS = 0x01;  // held in synchronous reset
inline constexpr std::uint8_t SEQ_RESET_RUN = 0x03;
inline constexpr std::uint8_t SEQ_CLOCKING_MODE = 0x01;
inline constexpr std::uint8_t SEQ_MAP_MASK = 0x02;
inline constexpr std::uint8_t SEQ_CHARACTER_MAP = 0x03;
inline constexpr std::uint8_t SEQ_MEMORY_MODE = 0x04;
inline constexpr std::size_t SEQ_COUNT = 5;
inline constexpr std::uint8_t SEQ_INDEX_BITS = 0x07;
inline constexpr std::array<std::uint8_t, SEQ_COUNT> SEQ_BITS = {0x03, 0x3D, 0x0F, 0x3F, 0x0E};
// Every index the sequencer decodes (3 bits), the holes keeping no bits.
inline constexpr std::size_t SEQ_SLOTS = SEQ_INDEX_BITS + 1;

inline constexpr std::uint8_t CLOCKING_8_DOTS = 0x01;
inline constexpr std::uint8_t CLOCKING_SCREEN_OFF = 0x20;
inline constexpr std::uint8_t MEMORY_MODE_SEQUENTIAL = 0x04;  // clear: odd/even
inline constexpr std::uint8_t MEMORY_MODE_CHAIN_4 = 0x08;

// A register file's bit masks for every decoded index, 0 for the holes.
template <std::size_t SLOTS, std::size_t N>
constexpr std::array<std::uint8_t, SLOTS> slot_bits(const std::array<std::uint8_t, N>& bits) {
  std::array<std::uint8_t, SLOTS> slots{};
  for (std::size_t i = 0; i < N; ++i) slots[i] = bits[i];
  return slots;
}

// ---- Graphics controller
// --------------------------------------------------------------------------
inline constexpr std::uint8_t GC_SET_RESET = 0x00;
inline constexpr std::uint8_t GC_ENABLE_SET_RESET = 0x01;
inline constexpr std::uint8_t GC_COLOUR_COMPARE = 0x02;
inline constexpr std::uint8_t GC_DATA_ROTATE = 0x03;
inline constexpr std::uint8_t GC_READ_MAP_SELECT = 0x04;
inline constexpr std::uint8_t GC_MODE = 0x05;
inline constexpr std::uint8_t GC_MISC = 0x06;
inline constexpr std::uint8_t GC_COLOUR_DONT_CARE = 0x07;
inline constexpr std::uint8_t GC_BIT_MASK = 0x08;
inline constexpr std::size_t GC_COUNT = 9;
inline constexpr std::uint8_t GC_INDEX_BITS = 0x0F;
inline constexpr std::array<std::uint8_t, GC_COUNT> GC_BITS = {0x0F, 0x0F, 0x0F, 0x1F, 0x03,
                                                               0x7B, 0x0F, 0x0F, 0xFF};
// Every index the graphics controller decodes (4 bits), the holes keeping no bits.
inline constexpr std::size_t GC_SLOTS = GC_INDEX_BITS + 1;

inline constexpr std::uint8_t DATA_ROTATE_COUNT = 0x07;
inline constexpr unsigned DATA_ROTATE_FUNCTION_SHIFT = 3;  // 0 replace, 1 AND, 2 OR, 3 XOR
inline constexpr std::uint8_t READ_MAP_PLANE = 0x03;
inline constexpr std::uint8_t MODE_WRITE_MODE = 0x03;
inline constexpr std::uint8_t MODE_READ_MODE_1 = 0x08;
inline constexpr std::uint8_t MODE_ODD_EVEN = 0x10;
inline constexpr std::uint8_t MODE_SHIFT_INTERLEAVED = 0x20;
inline constexpr std::uint8_t MODE_SHIFT_256 = 0x40;
inline constexpr std::uint8_t MISC_CHAIN_ODD_EVEN = 0x02;
inline constexpr unsigned MISC_MEMORY_MAP_SHIFT = 2;  // bits 2-3

inline constexpr std::array<std::uint8_t, SEQ_SLOTS> SEQ_SLOT_BITS = slot_bits<SEQ_SLOTS>(SEQ_BITS);
inline constexpr std::array<std::uint8_t, GC_SLOTS> GC_SLOT_BITS = slot_bits<GC_SLOTS>(GC_BITS);

// ---- CRT controller
// -------------------------------------------------------------------------------
inline constexpr std::uint8_t CRTC_HORIZONTAL_DISPLAY_END = 0x01;
inline constexpr std::uint8_t CRTC_OVERFLOW = 0x07;
inline constexpr std::uint8_t CRTC_PRESET_ROW_SCAN = 0x08;
inline constexpr std::uint8_t CRTC_MAX_SCAN_LINE = 0x09;
inline constexpr std::uint8_t CRTC_CURSOR_START = 0x0A;
inline constexpr std::uint8_t CRTC_CURSOR_END = 0x0B;
inline constexpr std::uint8_t CRTC_START_ADDRESS_HIGH = 0x0C;
inline constexpr std::uint8_t CRTC_START_ADDRESS_LOW = 0x0D;
inline constexpr std::uint8_t CRTC_CURSOR_LOCATION_HIGH = 0x0E;
inline constexpr std::uint8_t CRTC_CURSOR_LOCATION_LOW = 0x0F;
inline constexpr std::uint8_t CRTC_VERTICAL_RETRACE_END = 0x11;
inline constexpr std::uint8_t CRTC_VERTICAL_DISPLAY_END = 0x12;
inline constexpr std::uint8_t CRTC_OFFSET = 0x13;
inline constexpr std::uint8_t CRTC_UNDERLINE_LOCATION = 0x14;
inline constexpr std::uint8_t CRTC_MODE_CONTROL = 0x17;
inline constexpr std::uint8_t CRTC_LINE_COMPARE = 0x18;
inline constexpr std::size_t CRTC_COUNT = 25;
inline constexpr std::uint8_t CRTC_INDEX_BITS = 0x1F;
inline constexpr std::uint8_t CRTC_LAST_PROTECTED = 0x07;  // 00h-07h

inline constexpr std::uint8_t OVERFLOW_VERTICAL_DISPLAY_END_8 = 0x02;
inline constexpr std::uint8_t OVERFLOW_LINE_COMPARE_8 = 0x10;
inline constexpr std::uint8_t OVERFLOW_VERTICAL_DISPLAY_END_9 = 0x40;
inline constexpr std::uint8_t PRESET_ROW_SCAN = 0x1F;
inline constexpr unsigned PRESET_BYTE_PANNING_SHIFT = 5;  // bits 5-6
inline constexpr std::uint8_t MAX_SCAN_LINE = 0x1F;
inline constexpr std::uint8_t MAX_SCAN_LINE_COMPARE_9 = 0x40;
inline constexpr std::uint8_t MAX_SCAN_DOUBLE_SCAN = 0x80;
inline constexpr std::uint8_t CURSOR_START_LINE = 0x1F;
inline constexpr std::uint8_t CURSOR_OFF = 0x20;
inline constexpr std::uint8_t CURSOR_END_LINE = 0x1F;
inline constexpr std::uint8_t RETRACE_END_PROTECT = 0x80;  // write-protects 00h-07h
inline constexpr std::uint8_t UNDERLINE_LINE = 0x1F;
inline constexpr std::uint8_t UNDERLINE_COUNT_BY_4 = 0x20;
inline constexpr std::uint8_t UNDERLINE_DOUBLEWORD = 0x40;
inline constexpr std::uint8_t CRTC_MODE_NO_CGA_SUBSTITUTE = 0x01;  // clear: row scan bit 0 -> MA 13
inline constexpr std::uint8_t CRTC_MODE_NO_HERCULES_SUBSTITUTE = 0x02;  // clear: bit 1 -> MA 14
inline constexpr std::uint8_t CRTC_MODE_COUNT_BY_2 = 0x08;
inline constexpr std::uint8_t CRTC_MODE_ADDRESS_WRAP = 0x20;
inline constexpr std::uint8_t CRTC_MODE_BYTE = 0x40;
inline constexpr std::uint8_t CRTC_MODE_TIMING_ENABLE = 0x80;

// ---- Attribute controller
// -------------------------------------------------------------------------
inline constexpr std::uint8_t ATTR_PALETTE_COUNT = 0x10;  // palette registers 00h-0Fh
inline constexpr std::uint8_t ATTR_MODE_CONTROL = 0x10;
inline constexpr std::uint8_t ATTR_OVERSCAN = 0x11;
inline constexpr std::uint8_t ATTR_PLANE_ENABLE = 0x12;
inline constexpr std::uint8_t ATTR_HORIZONTAL_PAN = 0x13;
inline constexpr std::uint8_t ATTR_COLOUR_SELECT = 0x14;
inline constexpr std::size_t ATTR_COUNT = 21;
inline constexpr std::uint8_t ATTR_ADDRESS_BITS = 0x3F;
inline constexpr std::uint8_t ATTR_ADDRESS_INDEX = 0x1F;
inline constexpr std::uint8_t ATTR_PALETTE_ADDRESS_SOURCE = 0x20;  // the display reads the palette
inline constexpr std::array<std::uint8_t, ATTR_COUNT> ATTR_BITS = {
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xEF, 0xFF, 0x3F, 0x0F, 0x0F};

inline constexpr std::uint8_t ATTR_MODE_GRAPHICS = 0x01;
inline constexpr std::uint8_t ATTR_MODE_LINE_GRAPHICS = 0x04;
inline constexpr std::uint8_t ATTR_MODE_BLINK = 0x08;
inline constexpr std::uint8_t ATTR_MODE_PAN_COMPATIBILITY = 0x20;  // line compare resets panning
inline constexpr std::uint8_t ATTR_MODE_EIGHT_BIT = 0x40;          // 256 colours
inline constexpr std::uint8_t ATTR_MODE_PALETTE_54_SELECT = 0x80;  // colour select bits 0-1
inline constexpr std::uint8_t PALETTE_BITS = 0x3F;
inline constexpr std::uint8_t PLANE_ENABLE_BITS = 0x0F;
inline constexpr std::uint8_t HORIZONTAL_PAN_BITS = 0x0F;

// ---- DAC
// ------------------------------------------------------------------------------------------
inline constexpr std::uint8_t DAC_COMPONENT_BITS = 0x3F;
inline constexpr std::uint8_t DAC_STATE_READING = 0x03;  // 3C7h after a read index was set
inline constexpr std::uint8_t DAC_STATE_WRITING = 0x00;

}  // namespace pc::vga
