// The video BIOS (INT 10h), the BIOS data area and the power-on state of the machine.
//
// The BIOS programs the adapter through its I/O ports, as the ROM of a VGA card does, so that the
// adapter's registers really hold the state of the mode it reports. Modes implemented:
//   03h  80 x 25 text, 8 x 14 character cells, 640 x 350 (the 350-line form of mode 03h: the ROM
//        holds only the 8 x 14 character set)
//   12h  640 x 480 graphics, 16 colours, four planes (not on an EGA adapter)
// A request for any other mode changes nothing, as on a BIOS without that mode.
//
// Decisions where BIOSes differ:
// - AH=0Fh returns the mode with bit 7 set when the last mode set asked to keep video memory
//   (bit 7 of AL), as IBM's EGA and VGA BIOSes do: the bit is kept in bit 7 of 0040:0087.
// - The DAC is loaded with the 64 EGA colours in entries 0-63 and black in entries 64-255, which
//   modes 03h and 12h cannot reach (colour select is 0).
// - In mode 12h the character cells are 8 x 14 as well (34 rows), because the ROM has no 8 x 16
//   set; INT 43h points at the 8 x 14 set from power-on.
// - AX=1130h returns CX = height of the on-screen font and DL = rows - 1 for every BH, as real
//   BIOSes do; ES:BP is set for BH = 0 (INT 1Fh vector, 0000:0000 here), 1 (INT 43h vector) and
//   2 (the 8 x 14 set at C000:1000) and left unchanged for the sets the ROM does not hold.
// - An EGA adapter's BIOS has AH=10h subfunctions 00h-03h only and neither AH=1Ah nor mode 12h.
#include <array>
#include <cstdint>

#include "pc/pc.hpp"

namespace pc {

namespace {

// ---- I/O ports ---------------------------------------------------------------------------------
constexpr std::uint16_t ATTRIBUTE_INDEX = 0x3C0;  // index and data writes, alternating
constexpr std::uint16_t ATTRIBUTE_READ = 0x3C1;
constexpr std::uint16_t MISC_OUTPUT_WRITE = 0x3C2;
constexpr std::uint16_t SEQUENCER_INDEX = 0x3C4;
constexpr std::uint16_t DAC_MASK = 0x3C6;
constexpr std::uint16_t DAC_READ_INDEX = 0x3C7;
constexpr std::uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr std::uint16_t DAC_DATA = 0x3C9;
constexpr std::uint16_t GRAPHICS_INDEX = 0x3CE;
constexpr std::uint16_t CRTC_INDEX = 0x3D4;
constexpr std::uint16_t INPUT_STATUS_1 = 0x3DA;  // reading it resets the attribute flip-flop

constexpr std::uint8_t ATTRIBUTE_MODE_CONTROL = 0x10;
constexpr std::uint8_t ATTRIBUTE_OVERSCAN = 0x11;
constexpr std::uint8_t ATTRIBUTE_LAST = 0x14;          // colour select
constexpr std::uint8_t PALETTE_ADDRESS_SOURCE = 0x20;  // 3C0h bit 5: the display reads the palette
constexpr std::uint8_t CRTC_VERTICAL_RETRACE_END = 0x11;
constexpr std::uint8_t CRTC_PROTECT = 0x80;

// ---- The BIOS data area (offsets in segment 0040h) ---------------------------------------------
constexpr std::uint16_t BDA_VIDEO_MODE = 0x49;
constexpr std::uint16_t BDA_COLUMNS = 0x4A;           // word
constexpr std::uint16_t BDA_PAGE_SIZE = 0x4C;         // word, bytes
constexpr std::uint16_t BDA_PAGE_START = 0x4E;        // word
constexpr std::uint16_t BDA_CURSOR_POSITIONS = 0x50;  // 8 words, one per page
constexpr std::uint16_t BDA_CURSOR_TYPE = 0x60;       // word: end line, start line
constexpr std::uint16_t BDA_ACTIVE_PAGE = 0x62;
constexpr std::uint16_t BDA_CRTC_PORT = 0x63;  // word
constexpr std::uint16_t BDA_ROWS_MINUS_ONE = 0x84;
constexpr std::uint16_t BDA_CHARACTER_HEIGHT = 0x85;  // word
constexpr std::uint16_t BDA_VIDEO_CONTROL = 0x87;     // bit 7: last mode set kept memory
constexpr std::uint16_t BDA_SWITCHES = 0x88;
constexpr std::uint16_t BDA_VGA_FLAGS = 0x89;
constexpr std::uint8_t KEEP_MEMORY = 0x80;
constexpr std::uint8_t VIDEO_CONTROL_256K = 0x60;  // bits 5-6: 256 KB of video memory
constexpr std::uint8_t SWITCHES_ENHANCED_COLOUR = 0x09;
constexpr std::uint8_t VGA_FLAGS_ACTIVE = 0x01;  // bits 4 and 7 clear: 350 scan lines

// Keyboard buffer fields, set at power-on (used by keyboard_bios.cpp).
constexpr std::uint16_t BDA_BUFFER_HEAD = 0x1A;
constexpr std::uint16_t BDA_BUFFER_TAIL = 0x1C;
constexpr std::uint16_t BDA_BUFFER_FIRST = 0x1E;
constexpr std::uint16_t BDA_BUFFER_START = 0x80;
constexpr std::uint16_t BDA_BUFFER_END = 0x82;
constexpr std::uint16_t BDA_KEYBOARD_STATUS_3 = 0x96;
constexpr std::uint8_t ENHANCED_KEYBOARD = 0x10;

constexpr std::uint32_t BDA = 0x400;
constexpr std::uint32_t INT_1F_VECTOR = 0x1F * 4;
constexpr std::uint32_t INT_43_VECTOR = 0x43 * 4;
constexpr std::uint16_t VIDEO_ROM_SEGMENT = 0xC000;
constexpr std::uint16_t FONT_8X14_OFFSET = 0x1000;
constexpr std::uint8_t FONT_HEIGHT = 14;

static_assert(Pc::FONT_8X14_ADDRESS == VIDEO_ROM_SEGMENT * 16u + FONT_8X14_OFFSET);

// ---- Mode parameters ---------------------------------------------------------------------------

// The registers and data-area values of one video mode, as a VGA BIOS keeps them in its
// parameter table.
struct VideoMode {
  std::uint8_t number;
  bool graphics_mode;
  std::uint8_t columns;
  std::uint8_t rows;
  std::uint16_t page_size;
  std::uint16_t cursor_type;  // start line in the high byte
  std::uint8_t misc_output;
  std::array<std::uint8_t, 4> sequencer;   // indexes 1-4
  std::array<std::uint8_t, 25> crtc;       // indexes 00h-18h
  std::array<std::uint8_t, 21> attribute;  // indexes 00h-14h
  std::array<std::uint8_t, 9> graphics;    // indexes 0-8
};

constexpr VideoMode MODE_03 = {
    0x03,
    false,
    80,
    25,
    0x1000,
    0x0B0C,
    // 25.175 MHz dot clock, 350 lines (negative vertical sync), colour I/O at 3Dxh, RAM on,
    // odd/even page high.
    0xA3,
    // 8-dot characters; planes 0 and 1; character map 0; odd/even addressing.
    {0x01, 0x03, 0x00, 0x02},
    // 80 characters, 350 of 449 lines, 14 scan lines per row, cursor lines 11-12, word mode.
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4D, 0x0B, 0x0C, 0x00,
     0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x1F, 0x63, 0xBA, 0xA3, 0xFF},
    // The 16 text colours; mode control: blink, 8-dot characters; overscan black.
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x08, 0x00, 0x0F, 0x00, 0x00},
    // Odd/even, memory at B8000h-BFFFFh in text mode.
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
};

constexpr VideoMode MODE_12 = {
    0x12,
    true,
    80,
    480 / FONT_HEIGHT,
    0xA000,
    0x0000,
    // 25.175 MHz dot clock, 480 lines, colour I/O, RAM on, page high.
    0xE3,
    // 8-dot characters; all four planes; sequential (planar) addressing.
    {0x01, 0x0F, 0x00, 0x06},
    // 640 pixels (80 bytes), 480 of 525 lines, one scan line per row, byte mode.
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
    // The 16 colours; mode control: graphics; overscan black; all planes enabled.
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00},
    // Write mode 0, read mode 0, no set/reset, no rotate; graphics at A0000h-AFFFFh; colour
    // don't care all planes; bit mask FFh.
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
};

const VideoMode* find_mode(std::uint8_t number, Adapter adapter) {
  if (number == MODE_03.number) return &MODE_03;
  if (number == MODE_12.number && adapter == Adapter::vga) return &MODE_12;
  return nullptr;
}

// ---- Register access through the ports ----------------------------------------------------------

// An index/data port pair: the index at `index_port`, the data at the port after it.
void write_indexed(Vga& vga, std::uint16_t index_port, std::uint8_t index, std::uint8_t value) {
  vga.port_out(index_port, index);
  vga.port_out(static_cast<std::uint16_t>(index_port + 1), value);
}

// Writes attribute controller registers with the display's palette access turned off, as the
// hardware requires for the palette registers; enable_display() turns it back on.
void write_attribute(Vga& vga, std::uint8_t index, std::uint8_t value) {
  (void)vga.port_in(INPUT_STATUS_1);
  vga.port_out(ATTRIBUTE_INDEX, index);
  vga.port_out(ATTRIBUTE_INDEX, value);
}

std::uint8_t read_attribute(Vga& vga, std::uint8_t index) {
  (void)vga.port_in(INPUT_STATUS_1);
  vga.port_out(ATTRIBUTE_INDEX, index);
  return vga.port_in(ATTRIBUTE_READ);
}

void enable_display(Vga& vga) {
  (void)vga.port_in(INPUT_STATUS_1);
  vga.port_out(ATTRIBUTE_INDEX, PALETTE_ADDRESS_SOURCE);
}

// The 64 EGA colours: index bits 0-2 are blue, green and red at two thirds of full intensity,
// bits 3-5 the same at one third.
Vga::Rgb ega_colour(unsigned index) {
  const auto component = [index](unsigned high_bit, unsigned low_bit) {
    return static_cast<std::uint8_t>(((index >> high_bit) & 1u) * 42u +
                                     ((index >> low_bit) & 1u) * 21u);
  };
  return {component(2, 5), component(1, 4), component(0, 3)};
}

void load_default_dac(Vga& vga) {
  vga.port_out(DAC_MASK, 0xFF);
  vga.port_out(DAC_WRITE_INDEX, 0);
  for (unsigned i = 0; i < 256; ++i) {
    const Vga::Rgb colour = i < 64 ? ega_colour(i) : Vga::Rgb{};
    vga.port_out(DAC_DATA, colour.red);
    vga.port_out(DAC_DATA, colour.green);
    vga.port_out(DAC_DATA, colour.blue);
  }
}

void program_registers(Vga& vga, const VideoMode& mode) {
  // Sequencer held in synchronous reset while the clock changes.
  write_indexed(vga, SEQUENCER_INDEX, 0x00, 0x01);
  vga.port_out(MISC_OUTPUT_WRITE, mode.misc_output);
  for (std::uint8_t i = 0; i < mode.sequencer.size(); ++i) {
    write_indexed(vga, SEQUENCER_INDEX, static_cast<std::uint8_t>(i + 1), mode.sequencer[i]);
  }
  write_indexed(vga, SEQUENCER_INDEX, 0x00, 0x03);

  // CRT controller: lift the write protection of registers 0-7, then load all of them; the
  // table's value of register 11h sets the protection again.
  write_indexed(vga, CRTC_INDEX, CRTC_VERTICAL_RETRACE_END,
                static_cast<std::uint8_t>(mode.crtc[CRTC_VERTICAL_RETRACE_END] & ~CRTC_PROTECT));
  for (std::uint8_t i = 0; i < mode.crtc.size(); ++i) {
    write_indexed(vga, CRTC_INDEX, i, mode.crtc[i]);
  }

  for (std::uint8_t i = 0; i < mode.attribute.size(); ++i) {
    write_attribute(vga, i, mode.attribute[i]);
  }

  for (std::uint8_t i = 0; i < mode.graphics.size(); ++i) {
    write_indexed(vga, GRAPHICS_INDEX, i, mode.graphics[i]);
  }
}

// Loads the ROM 8 x 14 set into character map 0 of plane 2: 32 bytes per character.
void load_text_font(Vga& vga) {
  for (std::uint32_t code = 0; code < 256; ++code) {
    for (std::uint32_t row = 0; row < 32; ++row) {
      const std::uint8_t byte = row < FONT_HEIGHT ? FONT_8X14[code * FONT_HEIGHT + row] : 0;
      vga.set_plane_byte(2, code * 32 + row, byte);
    }
  }
}

void clear_memory(Vga& vga, const VideoMode& mode) {
  // Text: character 20h in plane 0 and attribute 07h in plane 1 for every cell; graphics: colour 0.
  const std::uint8_t plane_0 = mode.graphics_mode ? 0x00 : 0x20;
  const std::uint8_t plane_1 = mode.graphics_mode ? 0x00 : 0x07;
  for (std::uint32_t offset = 0; offset < Vga::PLANE_SIZE; ++offset) {
    vga.set_plane_byte(0, offset, plane_0);
    vga.set_plane_byte(1, offset, plane_1);
    vga.set_plane_byte(2, offset, 0x00);
    vga.set_plane_byte(3, offset, 0x00);
  }
}

std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
  return std::uint32_t{segment} * 16u + offset;
}

std::uint8_t high(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
std::uint8_t low(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
void set_high(std::uint16_t& word, std::uint8_t value) {
  word = static_cast<std::uint16_t>((word & 0x00FF) | value << 8);
}
void set_low(std::uint16_t& word, std::uint8_t value) {
  word = static_cast<std::uint16_t>((word & 0xFF00) | value);
}

// Sets `mode`: the registers, the DAC, video memory (unless `keep_memory`), the font for text,
// and the data area.
void set_mode(Pc& pc, const VideoMode& mode, bool keep_memory) {
  Vga& vga = pc.vga();
  program_registers(vga, mode);
  load_default_dac(vga);
  if (!keep_memory) clear_memory(vga, mode);
  if (!mode.graphics_mode) load_text_font(vga);
  enable_display(vga);

  std::uint8_t* bda = pc.ram() + BDA;
  const auto put_word = [bda](std::uint16_t offset, std::uint16_t value) {
    bda[offset] = low(value);
    bda[offset + 1u] = high(value);
  };
  bda[BDA_VIDEO_MODE] = mode.number;
  put_word(BDA_COLUMNS, mode.columns);
  put_word(BDA_PAGE_SIZE, mode.page_size);
  put_word(BDA_PAGE_START, 0);
  for (std::uint16_t page = 0; page < 8; ++page) {
    put_word(static_cast<std::uint16_t>(BDA_CURSOR_POSITIONS + 2 * page), 0);
  }
  put_word(BDA_CURSOR_TYPE, mode.cursor_type);
  bda[BDA_ACTIVE_PAGE] = 0;
  put_word(BDA_CRTC_PORT, CRTC_INDEX);
  bda[BDA_ROWS_MINUS_ONE] = static_cast<std::uint8_t>(mode.rows - 1);
  put_word(BDA_CHARACTER_HEIGHT, FONT_HEIGHT);
  bda[BDA_VIDEO_CONTROL] = static_cast<std::uint8_t>((bda[BDA_VIDEO_CONTROL] & ~KEEP_MEMORY) |
                                                     (keep_memory ? KEEP_MEMORY : 0));
}

}  // namespace

// ---- The BIOS data area -------------------------------------------------------------------------

std::uint8_t Pc::bda_byte(std::uint16_t offset) const { return memory_[BDA + offset]; }

std::uint16_t Pc::bda_word(std::uint16_t offset) const {
  return static_cast<std::uint16_t>(memory_[BDA + offset] | memory_[BDA + offset + 1u] << 8);
}

void Pc::set_bda_byte(std::uint16_t offset, std::uint8_t value) { memory_[BDA + offset] = value; }

void Pc::set_bda_word(std::uint16_t offset, std::uint16_t value) {
  memory_[BDA + offset] = low(value);
  memory_[BDA + offset + 1u] = high(value);
}

// ---- Power-on -----------------------------------------------------------------------------------

void Pc::power_on() {
  // Video ROM: the option ROM signature and size (32 KB), and the 8 x 14 character set.
  memory_[VIDEO_ROM] = 0x55;
  memory_[VIDEO_ROM + 1] = 0xAA;
  memory_[VIDEO_ROM + 2] = 0x40;
  for (std::size_t i = 0; i < FONT_8X14.size(); ++i) memory_[FONT_8X14_ADDRESS + i] = FONT_8X14[i];

  // INT 43h: the graphics character set; INT 1Fh (upper half of an 8 x 8 set): none.
  for (std::uint32_t i = 0; i < 4; ++i) memory_[INT_1F_VECTOR + i] = 0;
  memory_[INT_43_VECTOR + 0] = low(FONT_8X14_OFFSET);
  memory_[INT_43_VECTOR + 1] = high(FONT_8X14_OFFSET);
  memory_[INT_43_VECTOR + 2] = low(VIDEO_ROM_SEGMENT);
  memory_[INT_43_VECTOR + 3] = high(VIDEO_ROM_SEGMENT);

  // Keyboard: an empty buffer of 16 words at 0040:001E, no shift keys down, a 101-key keyboard.
  set_bda_word(BDA_BUFFER_HEAD, BDA_BUFFER_FIRST);
  set_bda_word(BDA_BUFFER_TAIL, BDA_BUFFER_FIRST);
  set_bda_word(BDA_BUFFER_START, BDA_BUFFER_FIRST);
  set_bda_word(BDA_BUFFER_END, BDA_BUFFER_FIRST + 32);
  set_bda_byte(0x17, 0);
  set_bda_byte(0x18, 0);
  set_bda_byte(BDA_KEYBOARD_STATUS_3, ENHANCED_KEYBOARD);

  // Video: an adapter with 256 KB on an enhanced colour display.
  set_bda_byte(BDA_VIDEO_CONTROL, VIDEO_CONTROL_256K);
  set_bda_byte(BDA_SWITCHES, SWITCHES_ENHANCED_COLOUR);
  set_bda_byte(BDA_VGA_FLAGS, config_.adapter == Adapter::vga ? VGA_FLAGS_ACTIVE : 0x00);

  const std::uint8_t requested = config_.start_mode;
  const bool keep_memory = (requested & KEEP_MEMORY) != 0;
  const auto number = static_cast<std::uint8_t>(requested & ~KEEP_MEMORY);
  if (const VideoMode* mode = find_mode(number, config_.adapter)) {
    set_mode(*this, *mode, keep_memory);
  } else {
    // A mode this BIOS cannot set: the screen is in text mode 03h, but the data area names the
    // requested mode, as after a program that programmed the adapter itself.
    set_mode(*this, MODE_03, keep_memory);
    set_bda_byte(BDA_VIDEO_MODE, number);
  }
}

// ---- INT 10h ------------------------------------------------------------------------------------

void Pc::video_bios(REGISTER_SET& registers) {
  const bool vga_bios = config_.adapter == Adapter::vga;
  const std::uint8_t function = high(registers.AX);
  const std::uint8_t subfunction = low(registers.AX);
  // Byte `i` of the table at ES:DX. The offset wraps within the segment, as it does for the
  // BIOS's string instructions.
  const auto table = [&registers](std::uint32_t i) {
    return linear(registers.ES, static_cast<std::uint16_t>(registers.DX + i));
  };

  switch (function) {
    case 0x00: {  // set video mode
      const auto number = static_cast<std::uint8_t>(subfunction & ~KEEP_MEMORY);
      if (const VideoMode* mode = find_mode(number, config_.adapter)) {
        set_mode(*this, *mode, (subfunction & KEEP_MEMORY) != 0);
      }
      return;
    }

    case 0x0F:  // get video mode: AL mode, AH columns, BH active page
      registers.AX = static_cast<std::uint16_t>(
          low(bda_word(BDA_COLUMNS)) << 8 |
          (bda_byte(BDA_VIDEO_MODE) | (bda_byte(BDA_VIDEO_CONTROL) & KEEP_MEMORY)));
      set_high(registers.BX, bda_byte(BDA_ACTIVE_PAGE));
      return;

    case 0x10:  // palette registers and DAC
      switch (subfunction) {
        case 0x00:  // set one attribute register: BL index, BH value
          if (low(registers.BX) <= ATTRIBUTE_LAST) {
            write_attribute(vga_, low(registers.BX), high(registers.BX));
            enable_display(vga_);
          }
          return;
        case 0x01:  // set overscan: BH
          write_attribute(vga_, ATTRIBUTE_OVERSCAN, high(registers.BX));
          enable_display(vga_);
          return;
        case 0x02: {  // set the 16 palette registers and overscan from ES:DX
          for (std::uint8_t i = 0; i < 16; ++i) write_attribute(vga_, i, memory_read(table(i)));
          write_attribute(vga_, ATTRIBUTE_OVERSCAN, memory_read(table(16)));
          enable_display(vga_);
          return;
        }
        case 0x03: {  // BL 0: background intensity, 1: blink
          if (low(registers.BX) > 1) return;
          const std::uint8_t control = read_attribute(vga_, ATTRIBUTE_MODE_CONTROL);
          const auto blink = static_cast<std::uint8_t>(low(registers.BX) << 3);
          write_attribute(vga_, ATTRIBUTE_MODE_CONTROL,
                          static_cast<std::uint8_t>((control & ~0x08) | blink));
          enable_display(vga_);
          return;
        }
        default:
          break;
      }
      if (!vga_bios) return;
      switch (subfunction) {
        case 0x07:  // read one attribute register: BL index -> BH
          if (low(registers.BX) <= ATTRIBUTE_LAST) {
            set_high(registers.BX, read_attribute(vga_, low(registers.BX)));
            enable_display(vga_);
          }
          return;
        case 0x08:  // read overscan -> BH
          set_high(registers.BX, read_attribute(vga_, ATTRIBUTE_OVERSCAN));
          enable_display(vga_);
          return;
        case 0x09: {  // store the 16 palette registers and overscan at ES:DX
          for (std::uint8_t i = 0; i < 16; ++i) memory_write(table(i), read_attribute(vga_, i));
          memory_write(table(16), read_attribute(vga_, ATTRIBUTE_OVERSCAN));
          enable_display(vga_);
          return;
        }
        case 0x10:  // set one DAC register: BX index, DH red, CH green, CL blue
          vga_.port_out(DAC_WRITE_INDEX, low(registers.BX));
          vga_.port_out(DAC_DATA, high(registers.DX));
          vga_.port_out(DAC_DATA, high(registers.CX));
          vga_.port_out(DAC_DATA, low(registers.CX));
          return;
        case 0x12: {  // set CX DAC registers from BX on from the table at ES:DX
          vga_.port_out(DAC_WRITE_INDEX, low(registers.BX));
          for (std::uint32_t i = 0; i < 3u * registers.CX; ++i) {
            vga_.port_out(DAC_DATA, memory_read(table(i)));
          }
          return;
        }
        case 0x15: {  // read one DAC register: BX index -> DH red, CH green, CL blue
          vga_.port_out(DAC_READ_INDEX, low(registers.BX));
          const std::uint8_t red = vga_.port_in(DAC_DATA);
          const std::uint8_t green = vga_.port_in(DAC_DATA);
          const std::uint8_t blue = vga_.port_in(DAC_DATA);
          set_high(registers.DX, red);
          registers.CX = static_cast<std::uint16_t>(green << 8 | blue);
          return;
        }
        case 0x17: {  // store CX DAC registers from BX on at ES:DX
          vga_.port_out(DAC_READ_INDEX, low(registers.BX));
          for (std::uint32_t i = 0; i < 3u * registers.CX; ++i) {
            memory_write(table(i), vga_.port_in(DAC_DATA));
          }
          return;
        }
        case 0x18:  // set the PEL mask: BL
          vga_.port_out(DAC_MASK, low(registers.BX));
          return;
        case 0x19:  // read the PEL mask -> BL
          set_low(registers.BX, vga_.port_in(DAC_MASK));
          return;
        default:
          return;
      }

    case 0x11:  // character generator: only AL=30h, font information
      if (subfunction != 0x30) return;
      switch (high(registers.BX)) {
        case 0x00:
          registers.BP =
              static_cast<std::uint16_t>(memory_[INT_1F_VECTOR] | memory_[INT_1F_VECTOR + 1] << 8);
          registers.ES = static_cast<std::uint16_t>(memory_[INT_1F_VECTOR + 2] |
                                                    memory_[INT_1F_VECTOR + 3] << 8);
          break;
        case 0x01:
          registers.BP =
              static_cast<std::uint16_t>(memory_[INT_43_VECTOR] | memory_[INT_43_VECTOR + 1] << 8);
          registers.ES = static_cast<std::uint16_t>(memory_[INT_43_VECTOR + 2] |
                                                    memory_[INT_43_VECTOR + 3] << 8);
          break;
        case 0x02:  // the ROM 8 x 14 set
          registers.ES = VIDEO_ROM_SEGMENT;
          registers.BP = FONT_8X14_OFFSET;
          break;
        default:  // 8 x 8, 9 x 14, 8 x 16, 9 x 16: not in this ROM
          break;
      }
      registers.CX = bda_word(BDA_CHARACTER_HEIGHT);
      set_low(registers.DX, bda_byte(BDA_ROWS_MINUS_ONE));
      return;

    case 0x12:  // alternate select: only BL=10h, adapter information
      if (low(registers.BX) != 0x10) return;
      registers.BX = 0x0003;                    // colour mode, 256 KB
      registers.CX = SWITCHES_ENHANCED_COLOUR;  // no feature bits; enhanced colour display
      return;

    case 0x1A:  // display combination code (VGA only)
      if (!vga_bios || subfunction > 0x01) return;
      if (subfunction == 0x00) registers.BX = 0x0008;  // VGA with analogue colour display, alone
      set_low(registers.AX, 0x1A);
      return;

    default:
      return;
  }
}

}  // namespace pc
