// The video BIOS (INT 10h).
//
// The BIOS programs the adapter through its I/O ports, as the ROM of a VGA card does, so that the
// adapter's registers really hold the state of the mode it reports (modes 03h and 12h, see
// video_modes.cpp). A request for any other mode changes nothing, as on a BIOS without that mode.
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
#include <cstdint>

#include "bios/video_modes.hpp"
#include "pc/bios/data_area.hpp"
#include "pc/pc.hpp"
#include "pc/vga/registers.hpp"

namespace pc {

using namespace bios;
using namespace vga;

namespace {

static_assert(Pc::FONT_8X14_ADDRESS == VIDEO_ROM_SEGMENT * 16u + FONT_8X14_OFFSET);

constexpr int FONT_PLANE = 2;  // character map 0 at offset 0
constexpr std::uint8_t TEXT_BLANK_CHARACTER = 0x20;
constexpr std::uint8_t TEXT_BLANK_ATTRIBUTE = 0x07;  // light grey on black

// ---- Register access through the ports ----------------------------------------------------------

// An index/data port pair: the index at `index_port`, the data at the port after it.
void write_indexed(Vga& vga, std::uint16_t index_port, std::uint8_t index, std::uint8_t value) {
  vga.port_out(index_port, index);
  vga.port_out(static_cast<std::uint16_t>(index_port + 1), value);
}

// Writes attribute controller registers with the display's palette access turned off, as the
// hardware requires for the palette registers; enable_display() turns it back on.
void write_attribute(Vga& vga, std::uint8_t index, std::uint8_t value) {
  (void)vga.port_in(INPUT_STATUS_1_COLOUR);
  vga.port_out(ATTR_ADDRESS, index);
  vga.port_out(ATTR_ADDRESS, value);
}

std::uint8_t read_attribute(Vga& vga, std::uint8_t index) {
  (void)vga.port_in(INPUT_STATUS_1_COLOUR);
  vga.port_out(ATTR_ADDRESS, index);
  return vga.port_in(ATTR_DATA_READ);
}

void enable_display(Vga& vga) {
  (void)vga.port_in(INPUT_STATUS_1_COLOUR);
  vga.port_out(ATTR_ADDRESS, ATTR_PALETTE_ADDRESS_SOURCE);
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
  vga.port_out(DAC_PEL_MASK, 0xFF);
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
  write_indexed(vga, SEQ_INDEX, SEQ_RESET, SEQ_RESET_SYNCHRONOUS);
  vga.port_out(MISC_OUTPUT_WRITE, mode.misc_output);
  for (std::size_t i = 0; i < mode.sequencer.size(); ++i) {
    write_indexed(vga, SEQ_INDEX, static_cast<std::uint8_t>(i + 1), mode.sequencer[i]);
  }
  write_indexed(vga, SEQ_INDEX, SEQ_RESET, SEQ_RESET_RUN);

  // CRT controller: lift the write protection of registers 0-7, then load all of them; the
  // table's value of register 11h sets the protection again.
  write_indexed(
      vga, CRTC_INDEX_COLOUR, CRTC_VERTICAL_RETRACE_END,
      static_cast<std::uint8_t>(mode.crtc[CRTC_VERTICAL_RETRACE_END] & ~RETRACE_END_PROTECT));
  for (std::size_t i = 0; i < mode.crtc.size(); ++i) {
    write_indexed(vga, CRTC_INDEX_COLOUR, static_cast<std::uint8_t>(i), mode.crtc[i]);
  }

  for (std::size_t i = 0; i < mode.attribute.size(); ++i) {
    write_attribute(vga, static_cast<std::uint8_t>(i), mode.attribute[i]);
  }

  for (std::size_t i = 0; i < mode.graphics.size(); ++i) {
    write_indexed(vga, GC_INDEX, static_cast<std::uint8_t>(i), mode.graphics[i]);
  }
}

// Loads the ROM 8 x 14 set into character map 0 of plane 2: 32 bytes per character.
void load_text_font(Vga& vga) {
  for (std::uint32_t code = 0; code < 256; ++code) {
    for (std::uint32_t row = 0; row < 32; ++row) {
      const std::uint8_t byte = row < FONT_HEIGHT ? FONT_8X14[code * FONT_HEIGHT + row] : 0;
      vga.set_plane_byte(FONT_PLANE, code * 32 + row, byte);
    }
  }
}

void clear_memory(Vga& vga, const VideoMode& mode) {
  // Text: character 20h in plane 0 and attribute 07h in plane 1 for every cell; graphics: colour 0.
  const std::uint32_t plane_0 = mode.graphics_mode ? 0x00 : TEXT_BLANK_CHARACTER;
  const std::uint32_t plane_1 = mode.graphics_mode ? 0x00 : TEXT_BLANK_ATTRIBUTE;
  vga.fill_planes(plane_0 | plane_1 << 8);
}

// A little-endian word of low memory.
std::uint16_t ram_word(const std::uint8_t* ram, std::uint32_t address) {
  return static_cast<std::uint16_t>(ram[address] | ram[address + 1] << 8);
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

}  // namespace

// ---- Mode set -----------------------------------------------------------------------------------

// Sets `mode`: the registers, the DAC, video memory (unless `keep_memory`), the font for text,
// and the data area.
void Pc::set_mode(const VideoMode& mode, bool keep_memory) {
  program_registers(vga_, mode);
  load_default_dac(vga_);
  if (!keep_memory) clear_memory(vga_, mode);
  if (!mode.graphics_mode) load_text_font(vga_);
  enable_display(vga_);

  DataArea bda = data_area();
  bda.set_byte(VIDEO_MODE, mode.number);
  bda.set_word(COLUMNS, mode.columns);
  bda.set_word(PAGE_LENGTH, mode.page_size);
  bda.set_word(PAGE_START, 0);
  for (std::uint16_t page = 0; page < PAGES; ++page) {
    bda.set_word(static_cast<std::uint16_t>(CURSOR_POSITIONS + 2 * page), 0);
  }
  bda.set_word(CURSOR_TYPE, mode.cursor_type);
  bda.set_byte(ACTIVE_PAGE, 0);
  bda.set_word(CRTC_PORT, CRTC_INDEX_COLOUR);
  bda.set_byte(ROWS_MINUS_ONE, static_cast<std::uint8_t>(mode.rows - 1));
  bda.set_word(CHARACTER_HEIGHT, FONT_HEIGHT);
  bda.set_byte(VIDEO_CONTROL,
               static_cast<std::uint8_t>((bda.byte(VIDEO_CONTROL) & ~VIDEO_CONTROL_KEPT_MEMORY) |
                                         (keep_memory ? VIDEO_CONTROL_KEPT_MEMORY : 0)));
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
      const auto number = static_cast<std::uint8_t>(subfunction & ~MODE_KEEP_MEMORY);
      if (const VideoMode* mode = find_mode(number, config_.adapter)) {
        set_mode(*mode, (subfunction & MODE_KEEP_MEMORY) != 0);
      }
      return;
    }

    case 0x0F:  // get video mode: AL mode, AH columns, BH active page
      registers.AX = static_cast<std::uint16_t>(
          low(data_area().word(COLUMNS)) << 8 |
          (data_area().byte(VIDEO_MODE) |
           (data_area().byte(VIDEO_CONTROL) & VIDEO_CONTROL_KEPT_MEMORY)));
      set_high(registers.BX, data_area().byte(ACTIVE_PAGE));
      return;

    case 0x10:  // palette registers and DAC
      switch (subfunction) {
        case 0x00:  // set one attribute register: BL index, BH value
          if (low(registers.BX) <= ATTR_COLOUR_SELECT) {
            write_attribute(vga_, low(registers.BX), high(registers.BX));
            enable_display(vga_);
          }
          return;
        case 0x01:  // set overscan: BH
          write_attribute(vga_, ATTR_OVERSCAN, high(registers.BX));
          enable_display(vga_);
          return;
        case 0x02: {  // set the 16 palette registers and overscan from ES:DX
          for (std::uint8_t i = 0; i < 16; ++i) write_attribute(vga_, i, memory_read(table(i)));
          write_attribute(vga_, ATTR_OVERSCAN, memory_read(table(16)));
          enable_display(vga_);
          return;
        }
        case 0x03: {  // BL 0: background intensity, 1: blink
          if (low(registers.BX) > 1) return;
          const std::uint8_t control = read_attribute(vga_, ATTR_MODE_CONTROL);
          const auto blink = static_cast<std::uint8_t>(low(registers.BX) << 3);
          write_attribute(vga_, ATTR_MODE_CONTROL,
                          static_cast<std::uint8_t>((control & ~ATTR_MODE_BLINK) | blink));
          enable_display(vga_);
          return;
        }
        default:
          break;
      }
      if (!vga_bios) return;
      switch (subfunction) {
        case 0x07:  // read one attribute register: BL index -> BH
          if (low(registers.BX) <= ATTR_COLOUR_SELECT) {
            set_high(registers.BX, read_attribute(vga_, low(registers.BX)));
            enable_display(vga_);
          }
          return;
        case 0x08:  // read overscan -> BH
          set_high(registers.BX, read_attribute(vga_, ATTR_OVERSCAN));
          enable_display(vga_);
          return;
        case 0x09: {  // store the 16 palette registers and overscan at ES:DX
          for (std::uint8_t i = 0; i < 16; ++i) memory_write(table(i), read_attribute(vga_, i));
          memory_write(table(16), read_attribute(vga_, ATTR_OVERSCAN));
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
          vga_.port_out(DAC_PEL_MASK, low(registers.BX));
          return;
        case 0x19:  // read the PEL mask -> BL
          set_low(registers.BX, vga_.port_in(DAC_PEL_MASK));
          return;
        default:
          return;
      }

    case 0x11:  // character generator: only AL=30h, font information
      if (subfunction != 0x30) return;
      switch (high(registers.BX)) {
        case 0x00:
          registers.BP = ram_word(memory_.get(), INT_1F_VECTOR);
          registers.ES = ram_word(memory_.get(), INT_1F_VECTOR + 2);
          break;
        case 0x01:
          registers.BP = ram_word(memory_.get(), INT_43_VECTOR);
          registers.ES = ram_word(memory_.get(), INT_43_VECTOR + 2);
          break;
        case 0x02:  // the ROM 8 x 14 set
          registers.ES = VIDEO_ROM_SEGMENT;
          registers.BP = FONT_8X14_OFFSET;
          break;
        default:  // 8 x 8, 9 x 14, 8 x 16, 9 x 16: not in this ROM
          break;
      }
      registers.CX = data_area().word(CHARACTER_HEIGHT);
      set_low(registers.DX, data_area().byte(ROWS_MINUS_ONE));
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
