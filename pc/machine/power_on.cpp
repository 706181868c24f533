// The machine's power-on: the video ROM, the interrupt vectors the video BIOS owns, the BIOS data
// area, and the start mode.
#include <cstddef>

#include "bios/video_modes.hpp"
#include "pc/bios/data_area.hpp"
#include "pc/pc.hpp"

namespace pc {

using namespace bios;

namespace {

// The option ROM header: signature 55h AAh and the size in 512-byte blocks (32 KB).
constexpr std::uint8_t ROM_SIGNATURE_0 = 0x55;
constexpr std::uint8_t ROM_SIGNATURE_1 = 0xAA;
constexpr std::uint8_t ROM_BLOCKS = 0x40;

void set_ram_word(std::uint8_t* ram, std::uint32_t address, std::uint16_t value) {
  ram[address] = static_cast<std::uint8_t>(value & 0xFFu);
  ram[address + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

void Pc::power_on() {
  std::uint8_t* ram = memory_.get();
  ram[VIDEO_ROM] = ROM_SIGNATURE_0;
  ram[VIDEO_ROM + 1] = ROM_SIGNATURE_1;
  ram[VIDEO_ROM + 2] = ROM_BLOCKS;
  for (std::size_t i = 0; i < FONT_8X14.size(); ++i) ram[FONT_8X14_ADDRESS + i] = FONT_8X14[i];
  for (std::size_t i = 0; i < FONT_8X16.size(); ++i) ram[FONT_8X16_ADDRESS + i] = FONT_8X16[i];

  // INT 43h: the graphics character set; INT 1Fh (upper half of an 8 x 8 set): none.
  set_ram_word(ram, INT_1F_VECTOR, 0);
  set_ram_word(ram, INT_1F_VECTOR + 2, 0);
  set_ram_word(ram, INT_43_VECTOR, FONT_8X14_OFFSET);
  set_ram_word(ram, INT_43_VECTOR + 2, VIDEO_ROM_SEGMENT);

  // Keyboard: an empty buffer of 16 words at 0040:001E, no shift keys down, a 101-key keyboard.
  DataArea bda = data_area();
  bda.set_word(BUFFER_HEAD, BUFFER_FIRST);
  bda.set_word(BUFFER_TAIL, BUFFER_FIRST);
  bda.set_word(BUFFER_START, BUFFER_FIRST);
  bda.set_word(BUFFER_END, BUFFER_FIRST + 2 * BUFFER_WORDS);
  bda.set_byte(SHIFT_FLAGS, 0);
  bda.set_byte(SHIFT_FLAGS_2, 0);
  bda.set_byte(KEYBOARD_STATUS_3, STATUS_3_ENHANCED_KEYBOARD);

  // Timer: midnight.
  bda.set_doubleword(TIMER_TICKS, 0);
  bda.set_byte(TIMER_MIDNIGHT, 0);

  // Video: an adapter with 256 KB on an enhanced colour display.
  bda.set_byte(VIDEO_CONTROL, VIDEO_CONTROL_256K);
  bda.set_byte(SWITCHES, SWITCHES_ENHANCED_COLOUR);
  bda.set_byte(VGA_FLAGS,
               config_.adapter == Adapter::vga ? VGA_FLAGS_ACTIVE | VGA_FLAGS_400_LINES : 0x00);

  const std::uint8_t requested = config_.start_mode;
  const bool keep_memory = (requested & MODE_KEEP_MEMORY) != 0;
  const auto number = static_cast<std::uint8_t>(requested & ~MODE_KEEP_MEMORY);
  if (const VideoMode* mode = find_mode(number, config_.adapter)) {
    set_mode(*mode, keep_memory);
  } else {
    // A mode this BIOS cannot set: the screen is in text mode 03h, but the data area names the
    // requested mode, as after a program that programmed the adapter itself.
    set_mode(*find_mode(0x03, config_.adapter), keep_memory);
    bda.set_byte(VIDEO_MODE, number);
  }
}

}  // namespace pc
