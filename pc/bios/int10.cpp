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
// - Mode 03h is the VGA's 400-line form (9 x 16 cells from the 8 x 16 set) on the VGA and the
//   350-line form (8 x 14) on the EGA.
// - In mode 12h the character height is 14 (34 rows), the 8 x 14 set that the graphics library
//   asks for and draws with, where a VGA's BIOS would give 16 and 30 rows; INT 43h points at the
//   8 x 14 set from power-on.
// - AX=1130h returns CX = height of the on-screen font and DL = rows - 1 for every BH, as real
//   BIOSes do; ES:BP is set for BH = 0 (INT 1Fh vector, 0000:0000 here), 1 (INT 43h vector),
//   2 (the 8 x 14 set at C000:1000) and 6 (the 8 x 16 set at C000:2000) and left unchanged for
//   the sets the ROM does not hold (8 x 8, 9 x 14, 9 x 16).
// - An EGA adapter's BIOS has AH=10h subfunctions 00h-03h only and neither AH=1Ah nor mode 12h.
// - AX=1000h and 1007h take BL as the attribute controller's index, up to 14h (colour select),
//   the last register; a larger BL names none and is ignored: nothing is written, BH is left.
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
static_assert(Pc::FONT_8X16_ADDRESS == VIDEO_ROM_SEGMENT * 16u + FONT_8X16_OFFSET);
static_assert(Pc::FONT_8X14_ADDRESS + FONT_8X14.size() <= Pc::FONT_8X16_ADDRESS);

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

// Loads the ROM set of `height` (14 or 16) into character map 0 of plane 2: 32 bytes per
// character.
void load_text_font(Vga& vga, std::uint32_t height) {
  const std::uint8_t* glyphs = height == FONT_8X16_HEIGHT ? FONT_8X16.data() : FONT_8X14.data();
  for (std::uint32_t code = 0; code < 256; ++code) {
    for (std::uint32_t row = 0; row < 32; ++row) {
      const std::uint8_t byte = row < height ? glyphs[code * height + row] : 0;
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
  if (!mode.graphics_mode) load_text_font(vga_, mode.character_height);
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
  bda.set_word(CHARACTER_HEIGHT, mode.character_height);
  bda.set_byte(VIDEO_CONTROL,
               static_cast<std::uint8_t>((bda.byte(VIDEO_CONTROL) & ~VIDEO_CONTROL_KEPT_MEMORY) |
                                         (keep_memory ? VIDEO_CONTROL_KEPT_MEMORY : 0)));
  // The mouse driver watches the mode sets: its virtual screen follows the mode.
  mouse_.set_screen(mouse_screen());
}

// ---- INT 10h ------------------------------------------------------------------------------------

namespace bios {

// One INT 10h call: the caller's registers and the machine that answers them.
struct VideoCall {
  Pc& pc;
  REGISTER_SET& registers;

  Vga& vga() const { return pc.vga_; }
  Adapter adapter() const { return pc.config_.adapter; }
  void set_mode(const VideoMode& mode, bool keep_memory) const { pc.set_mode(mode, keep_memory); }
  DataArea data_area() const { return pc.data_area(); }
  std::uint8_t al() const { return low(registers.AX); }
  std::uint8_t bl() const { return low(registers.BX); }
  std::uint8_t bh() const { return high(registers.BX); }
  // Byte `i` of the table at ES:DX. The offset wraps within the segment, as it does for the
  // BIOS's string instructions.
  std::uint32_t table(std::uint32_t i) const {
    return linear(registers.ES, static_cast<std::uint16_t>(registers.DX + i));
  }
  std::uint8_t table_byte(std::uint32_t i) const { return pc.memory_read(table(i)); }
  void set_table_byte(std::uint32_t i, std::uint8_t value) const {
    pc.memory_write(table(i), value);
  }
  // A far pointer from the interrupt vector table into ES:BP.
  void pointer_from_vector(std::uint32_t vector) const {
    registers.BP = ram_word(pc.ram(), vector);
    registers.ES = ram_word(pc.ram(), vector + 2);
  }
};

}  // namespace bios

namespace {

// AH=00h: set the video mode AL; bit 7 keeps video memory.
void set_video_mode(const VideoCall& call) {
  const auto number = static_cast<std::uint8_t>(call.al() & ~MODE_KEEP_MEMORY);
  if (const VideoMode* mode = find_mode(number, call.adapter())) {
    call.set_mode(*mode, (call.al() & MODE_KEEP_MEMORY) != 0);
  }
}

// AH=0Fh: AL the mode (with the kept-memory bit), AH the columns, BH the active page.
void get_video_mode(const VideoCall& call) {
  const DataArea bda = call.data_area();
  call.registers.AX = static_cast<std::uint16_t>(
      low(bda.word(COLUMNS)) << 8 |
      (bda.byte(VIDEO_MODE) | (bda.byte(VIDEO_CONTROL) & VIDEO_CONTROL_KEPT_MEMORY)));
  set_high(call.registers.BX, bda.byte(ACTIVE_PAGE));
}

// AX=1000h: attribute register BL (a palette register or up to colour select) <- BH.
void set_attribute_register(const VideoCall& call) {
  if (call.bl() > ATTR_COLOUR_SELECT) return;
  write_attribute(call.vga(), call.bl(), call.bh());
  enable_display(call.vga());
}

// AX=1001h: overscan <- BH.
void set_overscan(const VideoCall& call) {
  write_attribute(call.vga(), ATTR_OVERSCAN, call.bh());
  enable_display(call.vga());
}

// AX=1002h: the 16 palette registers and overscan from the 17 bytes at ES:DX.
void set_all_palette_registers(const VideoCall& call) {
  for (std::uint8_t i = 0; i < 16; ++i) write_attribute(call.vga(), i, call.table_byte(i));
  write_attribute(call.vga(), ATTR_OVERSCAN, call.table_byte(16));
  enable_display(call.vga());
}

// AX=1003h: BL 0 gives background intensity, 1 blinking.
void toggle_blink(const VideoCall& call) {
  if (call.bl() > 1) return;
  const std::uint8_t control = read_attribute(call.vga(), ATTR_MODE_CONTROL);
  const auto blink = static_cast<std::uint8_t>(call.bl() << 3);
  write_attribute(call.vga(), ATTR_MODE_CONTROL,
                  static_cast<std::uint8_t>((control & ~ATTR_MODE_BLINK) | blink));
  enable_display(call.vga());
}

// AX=1007h: BH <- attribute register BL.
void read_attribute_register(const VideoCall& call) {
  if (call.bl() > ATTR_COLOUR_SELECT) return;
  set_high(call.registers.BX, read_attribute(call.vga(), call.bl()));
  enable_display(call.vga());
}

// AX=1008h: BH <- overscan.
void read_overscan(const VideoCall& call) {
  set_high(call.registers.BX, read_attribute(call.vga(), ATTR_OVERSCAN));
  enable_display(call.vga());
}

// AX=1009h: the 16 palette registers and overscan stored at ES:DX.
void read_all_palette_registers(const VideoCall& call) {
  for (std::uint8_t i = 0; i < 16; ++i) call.set_table_byte(i, read_attribute(call.vga(), i));
  call.set_table_byte(16, read_attribute(call.vga(), ATTR_OVERSCAN));
  enable_display(call.vga());
}

// AX=1010h: DAC register BX <- DH red, CH green, CL blue.
void set_dac_register(const VideoCall& call) {
  call.vga().port_out(DAC_WRITE_INDEX, call.bl());
  call.vga().port_out(DAC_DATA, high(call.registers.DX));
  call.vga().port_out(DAC_DATA, high(call.registers.CX));
  call.vga().port_out(DAC_DATA, low(call.registers.CX));
}

// AX=1012h: CX DAC registers from BX on <- the red, green, blue triples at ES:DX.
void set_dac_block(const VideoCall& call) {
  call.vga().port_out(DAC_WRITE_INDEX, call.bl());
  for (std::uint32_t i = 0; i < 3u * call.registers.CX; ++i) {
    call.vga().port_out(DAC_DATA, call.table_byte(i));
  }
}

// AX=1015h: DH red, CH green, CL blue <- DAC register BX.
void read_dac_register(const VideoCall& call) {
  call.vga().port_out(DAC_READ_INDEX, call.bl());
  const std::uint8_t red = call.vga().port_in(DAC_DATA);
  const std::uint8_t green = call.vga().port_in(DAC_DATA);
  const std::uint8_t blue = call.vga().port_in(DAC_DATA);
  set_high(call.registers.DX, red);
  call.registers.CX = static_cast<std::uint16_t>(green << 8 | blue);
}

// AX=1017h: CX DAC registers from BX on stored at ES:DX.
void read_dac_block(const VideoCall& call) {
  call.vga().port_out(DAC_READ_INDEX, call.bl());
  for (std::uint32_t i = 0; i < 3u * call.registers.CX; ++i) {
    call.set_table_byte(i, call.vga().port_in(DAC_DATA));
  }
}

// AX=1018h: the PEL mask <- BL.
void set_pel_mask(const VideoCall& call) { call.vga().port_out(DAC_PEL_MASK, call.bl()); }

// AX=1019h: BL <- the PEL mask.
void read_pel_mask(const VideoCall& call) {
  set_low(call.registers.BX, call.vga().port_in(DAC_PEL_MASK));
}

// AX=1130h: font information for the set BH. CX and DL describe the screen's font whatever the
// set; ES:BP points at the set where the ROM or a vector holds it.
void font_information(const VideoCall& call) {
  switch (call.bh()) {
    case 0x00:  // the INT 1Fh vector
      call.pointer_from_vector(INT_1F_VECTOR);
      break;
    case 0x01:  // the INT 43h vector
      call.pointer_from_vector(INT_43_VECTOR);
      break;
    case 0x02:  // the ROM 8 x 14 set
      call.registers.ES = VIDEO_ROM_SEGMENT;
      call.registers.BP = FONT_8X14_OFFSET;
      break;
    case 0x06:  // the ROM 8 x 16 set
      call.registers.ES = VIDEO_ROM_SEGMENT;
      call.registers.BP = FONT_8X16_OFFSET;
      break;
    default:  // 8 x 8, 9 x 14, 9 x 16: not in this ROM
      break;
  }
  call.registers.CX = call.data_area().word(CHARACTER_HEIGHT);
  set_low(call.registers.DX, call.data_area().byte(ROWS_MINUS_ONE));
}

// AH=12h BL=10h: BH colour mode, BL 256 KB, CH no feature bits, CL the switches.
void adapter_information(const VideoCall& call) {
  if (call.bl() != 0x10) return;
  call.registers.BX = 0x0003;
  call.registers.CX = SWITCHES_ENHANCED_COLOUR;
}

// AX=1A00h: BX the display combination (a VGA with an analogue colour display, alone); AL 1Ah.
void read_display_combination(const VideoCall& call) {
  call.registers.BX = 0x0008;
  set_low(call.registers.AX, 0x1A);
}

// AX=1A01h: the display combination is fixed; AL 1Ah says the function exists.
void write_display_combination(const VideoCall& call) { set_low(call.registers.AX, 0x1A); }

// The services: AH, AL where the function has subfunctions, whether only the VGA's BIOS has it.
constexpr int ANY_AL = -1;
struct VideoService {
  std::uint8_t function;
  int subfunction;
  bool vga_only;
  void (*answer)(const VideoCall&);
};

constexpr VideoService VIDEO_SERVICES[] = {
    {0x00, ANY_AL, false, set_video_mode},
    {0x0F, ANY_AL, false, get_video_mode},
    {0x10, 0x00, false, set_attribute_register},
    {0x10, 0x01, false, set_overscan},
    {0x10, 0x02, false, set_all_palette_registers},
    {0x10, 0x03, false, toggle_blink},
    {0x10, 0x07, true, read_attribute_register},
    {0x10, 0x08, true, read_overscan},
    {0x10, 0x09, true, read_all_palette_registers},
    {0x10, 0x10, true, set_dac_register},
    {0x10, 0x12, true, set_dac_block},
    {0x10, 0x15, true, read_dac_register},
    {0x10, 0x17, true, read_dac_block},
    {0x10, 0x18, true, set_pel_mask},
    {0x10, 0x19, true, read_pel_mask},
    {0x11, 0x30, false, font_information},
    {0x12, ANY_AL, false, adapter_information},
    {0x1A, 0x00, true, read_display_combination},
    {0x1A, 0x01, true, write_display_combination},
};

}  // namespace

// A function this BIOS lacks leaves every register as it was.
void Pc::video_bios(REGISTER_SET& registers) {
  const std::uint8_t function = high(registers.AX);
  const std::uint8_t subfunction = low(registers.AX);
  for (const VideoService& service : VIDEO_SERVICES) {
    if (service.function != function) continue;
    if (service.subfunction != ANY_AL && service.subfunction != subfunction) continue;
    if (service.vga_only && config_.adapter != Adapter::vga) return;
    service.answer(VideoCall{*this, registers});
    return;
  }
}

}  // namespace pc
