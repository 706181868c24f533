// The BIOS data area (segment 0040h) and the other fixed places in low memory that the modelled
// BIOS keeps: every field named once, by its offset in the segment, with its bits.
#pragma once

#include <cstdint>

namespace pc::bios {

// Linear address of the data area.
inline constexpr std::uint32_t DATA_AREA = 0x400;

// ---- Keyboard -----------------------------------------------------------------------------------
inline constexpr std::uint16_t SHIFT_FLAGS = 0x17;    // 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt
inline constexpr std::uint16_t SHIFT_FLAGS_2 = 0x18;  // keys held: 0 left Ctrl, 1 left Alt,
                                                      // 2 SysRq, 4 Scroll, 5 Num, 6 Caps Lock
inline constexpr std::uint16_t BUFFER_HEAD = 0x1A;    // word: the next keystroke to read
inline constexpr std::uint16_t BUFFER_TAIL = 0x1C;    // word: the next free word
inline constexpr std::uint16_t BUFFER_FIRST = 0x1E;   // 16 words, 0040:001E-003D
inline constexpr std::uint16_t BUFFER_WORDS = 16;
inline constexpr std::uint16_t BUFFER_START = 0x80;       // word: the buffer's bounds
inline constexpr std::uint16_t BUFFER_END = 0x82;         // word
inline constexpr std::uint16_t KEYBOARD_STATUS_3 = 0x96;  // 2 right Ctrl, 3 right Alt held,
                                                          // 4 enhanced keyboard

// The bits of SHIFT_FLAGS: the shift keys held and the lock modes on.
inline constexpr std::uint8_t SHIFT_RIGHT_SHIFT = 0x01;
inline constexpr std::uint8_t SHIFT_LEFT_SHIFT = 0x02;
inline constexpr std::uint8_t SHIFT_CTRL = 0x04;
inline constexpr std::uint8_t SHIFT_ALT = 0x08;
inline constexpr std::uint8_t SHIFT_SCROLL_LOCK = 0x10;
inline constexpr std::uint8_t SHIFT_NUM_LOCK = 0x20;
inline constexpr std::uint8_t SHIFT_CAPS_LOCK = 0x40;
inline constexpr std::uint8_t SHIFT_INSERT = 0x80;
// The bits of SHIFT_FLAGS_2 and KEYBOARD_STATUS_3.
inline constexpr std::uint8_t HELD_LEFT_CTRL = 0x01;
inline constexpr std::uint8_t HELD_LEFT_ALT = 0x02;
inline constexpr std::uint8_t HELD_SYSRQ = 0x04;
inline constexpr std::uint8_t HELD_LOCK_KEYS = 0x70;  // Scroll, Num and Caps Lock
inline constexpr std::uint8_t STATUS_3_RIGHT_KEYS = 0x0C;
inline constexpr std::uint8_t STATUS_3_ENHANCED_KEYBOARD = 0x10;
// The keys held as INT 16h AH=12h returns them in AH: the bits HELD_LEFT_CTRL, HELD_LEFT_ALT and
// HELD_LOCK_KEYS of SHIFT_FLAGS_2, STATUS_3_RIGHT_KEYS of KEYBOARD_STATUS_3, and this one for
// HELD_SYSRQ.
inline constexpr std::uint8_t EXTENDED_SYSRQ = 0x80;

// ---- Video --------------------------------------------------------------------------------------
inline constexpr std::uint16_t VIDEO_MODE = 0x49;
inline constexpr std::uint16_t COLUMNS = 0x4A;           // word
inline constexpr std::uint16_t PAGE_LENGTH = 0x4C;       // word, bytes (PAGE_SIZE is a C macro)
inline constexpr std::uint16_t PAGE_START = 0x4E;        // word
inline constexpr std::uint16_t CURSOR_POSITIONS = 0x50;  // 8 words, one per page
inline constexpr std::uint16_t PAGES = 8;
inline constexpr std::uint16_t CURSOR_TYPE = 0x60;  // word: end line, start line
inline constexpr std::uint16_t ACTIVE_PAGE = 0x62;
inline constexpr std::uint16_t CRTC_PORT = 0x63;  // word
inline constexpr std::uint16_t ROWS_MINUS_ONE = 0x84;
inline constexpr std::uint16_t CHARACTER_HEIGHT = 0x85;  // word
inline constexpr std::uint16_t VIDEO_CONTROL = 0x87;
inline constexpr std::uint16_t SWITCHES = 0x88;
inline constexpr std::uint16_t VGA_FLAGS = 0x89;

inline constexpr std::uint8_t VIDEO_CONTROL_KEPT_MEMORY = 0x80;  // the last mode set kept memory
inline constexpr std::uint8_t VIDEO_CONTROL_256K = 0x60;         // bits 5-6: 256 KB of memory
inline constexpr std::uint8_t SWITCHES_ENHANCED_COLOUR = 0x09;
inline constexpr std::uint8_t VGA_FLAGS_ACTIVE = 0x01;
inline constexpr std::uint8_t VGA_FLAGS_400_LINES = 0x10;  // bit 7 clear: text modes in 400 lines

// ---- Timer --------------------------------------------------------------------------------------
inline constexpr std::uint16_t TIMER_TICKS = 0x6C;     // doubleword: ticks since midnight
inline constexpr std::uint16_t TIMER_MIDNIGHT = 0x70;  // set when the count passed midnight
// The timer's 1 193 182 Hz clock divided by 65 536: about 18.2 ticks a second.
inline constexpr std::uint64_t TIMER_CLOCK_HZ = 1193182;
inline constexpr std::uint64_t TIMER_DIVISOR = 65536;
inline constexpr std::uint32_t TICKS_PER_DAY = 0x1800B0;

// ---- The interrupt vector table and the video ROM
// ------------------------------------------------
inline constexpr std::uint32_t INT_1F_VECTOR = 0x1F * 4;  // upper half of the 8 x 8 set
inline constexpr std::uint32_t INT_43_VECTOR = 0x43 * 4;  // the graphics character set
inline constexpr std::uint16_t VIDEO_ROM_SEGMENT = 0xC000;
inline constexpr std::uint16_t FONT_8X14_OFFSET = 0x1000;
inline constexpr std::uint16_t FONT_8X16_OFFSET = 0x2000;

// Byte and word access to the data area in the machine's RAM.
class DataArea {
 public:
  explicit DataArea(std::uint8_t* ram) : bytes_(ram + DATA_AREA) {}

  std::uint8_t byte(std::uint16_t offset) const { return bytes_[offset]; }
  std::uint16_t word(std::uint16_t offset) const {
    return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1u] << 8);
  }
  std::uint32_t doubleword(std::uint16_t offset) const {
    return word(offset) | std::uint32_t{word(static_cast<std::uint16_t>(offset + 2u))} << 16;
  }
  void set_byte(std::uint16_t offset, std::uint8_t value) { bytes_[offset] = value; }
  void set_word(std::uint16_t offset, std::uint16_t value) {
    bytes_[offset] = static_cast<std::uint8_t>(value & 0xFFu);
    bytes_[offset + 1u] = static_cast<std::uint8_t>(value >> 8);
  }
  void set_doubleword(std::uint16_t offset, std::uint32_t value) {
    set_word(offset, static_cast<std::uint16_t>(value & 0xFFFFu));
    set_word(static_cast<std::uint16_t>(offset + 2u), static_cast<std::uint16_t>(value >> 16));
  }

 private:
  std::uint8_t* bytes_;
};

}  // namespace pc::bios
