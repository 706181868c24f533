// The modelled video BIOS (INT 10h): mode sets and the adapter state they leave, the mode query,
// the palette, DAC and font-information functions, and the machine's start mode.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "pc/pc.hpp"
#include "support/machine_fixture.hpp"

namespace {

using pc::Vga;
using VGA_GRAPHICS::platform::REGISTER_SET;

REGISTER_SET ax(std::uint16_t value) {
  REGISTER_SET registers;
  registers.AX = value;
  return registers;
}

bool same_registers(const REGISTER_SET& a, const REGISTER_SET& b) {
  return a.AX == b.AX && a.BX == b.BX && a.CX == b.CX && a.DX == b.DX && a.BP == b.BP &&
         a.ES == b.ES && a.FLAGS == b.FLAGS;
}

// Scan lines the CRT controller displays: Vertical Display End with its overflow bits, plus one.
int displayed_lines(const Vga& vga) {
  const int overflow = vga.crtc(0x07);
  return (vga.crtc(0x12) | ((overflow >> 1) & 1) << 8 | ((overflow >> 6) & 1) << 9) + 1;
}

int displayed_characters(const Vga& vga) { return vga.crtc(0x01) + 1; }

// Everything a mode set could change: the register files, the DAC, the BIOS data area and the
// four planes.
std::vector<std::uint8_t> machine_state(pc::Pc& machine) {
  const Vga& vga = machine.vga();
  std::vector<std::uint8_t> state;
  for (std::uint8_t i = 0; i < 5; ++i) state.push_back(vga.sequencer(i));
  for (std::uint8_t i = 0; i < 9; ++i) state.push_back(vga.graphics(i));
  for (std::uint8_t i = 0; i < 25; ++i) state.push_back(vga.crtc(i));
  for (std::uint8_t i = 0; i < 21; ++i) state.push_back(vga.attribute(i));
  state.push_back(vga.misc_output());
  for (unsigned i = 0; i < 256; ++i) {
    const Vga::Rgb colour = vga.dac(static_cast<std::uint8_t>(i));
    state.insert(state.end(), {colour.red, colour.green, colour.blue});
  }
  for (std::uint32_t a = 0x400; a < 0x500; ++a) state.push_back(machine.ram()[a]);
  for (int plane = 0; plane < 4; ++plane) {
    for (std::uint32_t offset = 0; offset < Vga::PLANE_SIZE; ++offset) {
      state.push_back(vga.plane_byte(plane, offset));
    }
  }
  return state;
}

// The 64-colour EGA palette value v as 6-bit DAC components: each component has a high
// (2/3 intensity) bit among bits 0-2 and a low (1/3) bit among bits 3-5.
Vga::Rgb ega_colour(unsigned v) {
  const auto level = [v](unsigned high_bit) {
    const unsigned steps = ((v >> high_bit) & 1u) * 2u + ((v >> (high_bit + 3)) & 1u);
    return static_cast<std::uint8_t>(steps * 63u / 3u);
  };
  return {level(2), level(1), level(0)};
}

// The attribute palette every mode set installs, overscan last.
constexpr std::array<std::uint8_t, 17> DEFAULT_ATTRIBUTES = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                             0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                             0x3C, 0x3D, 0x3E, 0x3F, 0x00};

class VideoBios : public test::MachineTest {
 protected:
  VideoBios() = default;
  explicit VideoBios(const pc::MachineConfig& config) : MachineTest(config) {}

  REGISTER_SET int10(REGISTER_SET registers) {
    machine().real_mode_interrupt(0x10, registers);
    return registers;
  }
  void set_mode(std::uint8_t mode) { int10(ax(mode)); }
  std::uint8_t current_mode() { return static_cast<std::uint8_t>(int10(ax(0x0F00)).AX & 0xFF); }

  void scribble_on_planes() {
    for (int plane = 0; plane < 4; ++plane) {
      for (std::uint32_t offset = 0; offset < Vga::PLANE_SIZE; offset += 7) {
        machine().vga().set_plane_byte(plane, offset, static_cast<std::uint8_t>(0xA5 + plane));
      }
    }
  }

  // A call with ES:DX at the transfer buffer.
  REGISTER_SET at_transfer_buffer(std::uint16_t function) {
    REGISTER_SET registers = ax(function);
    registers.ES = static_cast<std::uint16_t>(pc::Pc::TRANSFER_BUFFER_ADDRESS / 16);
    registers.DX = static_cast<std::uint16_t>(pc::Pc::TRANSFER_BUFFER_ADDRESS % 16);
    return registers;
  }

  // Whether the attribute controller hands the palette to the display (3C0h bit 5).
  bool display_enabled() { return (machine().vga().port_in(0x3C0) & 0x20) != 0; }
};

class EgaVideoBios : public VideoBios {
 protected:
  EgaVideoBios() : VideoBios(pc::MachineConfig{.adapter = pc::Adapter::ega}) {}
};

// ---- Mode sets ----------------------------------------------------------------------------------

// A register field a mode set leaves: (register & mask) == expected.
struct Field {
  const char* what;
  std::uint8_t (*read)(const Vga&);
  std::uint8_t mask;
  std::uint8_t expected;
};

struct ModeCase {
  const char* name;
  pc::Adapter adapter;
  std::uint8_t mode;
  bool from_graphics;       // set after mode 12h with every plane written, else from power-on
  std::uint8_t sync;        // Misc Output bits 6-7, the sync polarities of the line count
  int lines;                // displayed scan lines
  int cell_lines;           // scan lines per character row (CRTC 09h bits 0-4, plus one)
  bool graphics;            // GC 6 bit 0 and attribute mode control bit 0
  std::uint8_t memory_map;  // GC 6 bits 2-3
  std::vector<Field> fields;
  std::uint8_t last_row;  // BIOS data area 84h: character rows - 1
  int width;              // of the frame: 80 characters of 8 or 9 dots
  int character_height;   // BIOS data area 85h, and the height of the text font in plane 2
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class VideoBiosModeSet : public VideoBios, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(VideoBiosModeSet, LeavesTheModesRegistersPictureAndDataArea) {
  const ModeCase& c = GetParam();
  if (c.adapter != pc::Adapter::vga) rebuild(pc::MachineConfig{.adapter = c.adapter});
  if (c.from_graphics) {
    set_mode(0x12);
    scribble_on_planes();
  }
  set_mode(c.mode);
  const Vga& vga = machine().vga();

  EXPECT_EQ(vga.misc_output() & 0xC0, c.sync) << "sync polarities of " << c.lines << " lines";
  EXPECT_EQ(displayed_lines(vga), c.lines);
  EXPECT_EQ(displayed_characters(vga), 80);
  EXPECT_EQ((vga.crtc(0x09) & 0x1F) + 1, c.cell_lines) << "scan lines per character row";
  EXPECT_EQ(vga.graphics(0x06) & 0x01, c.graphics ? 0x01 : 0x00) << "graphics or text mode";
  EXPECT_EQ(vga.graphics(0x06) & 0x0C, c.memory_map) << "memory map";
  EXPECT_EQ(vga.attribute(0x10) & 0x01, c.graphics ? 0x01 : 0x00) << "attribute graphics mode";
  for (const Field& field : c.fields) {
    EXPECT_EQ(field.read(vga) & field.mask, field.expected) << field.what;
  }
  for (std::uint8_t i = 0; i < 16; ++i) EXPECT_EQ(vga.attribute(i), DEFAULT_ATTRIBUTES[i]);
  EXPECT_TRUE(display_enabled());

  if (!c.graphics) {
    // Every cell holds a space in light grey on black; the font is in plane 2, 32 bytes a glyph.
    for (std::uint32_t cell = 0; cell < 80 * 25; ++cell) {
      ASSERT_EQ(machine().memory_read(0xB8000 + 2 * cell), 0x20) << "cell " << cell;
      ASSERT_EQ(machine().memory_read(0xB8000 + 2 * cell + 1), 0x07) << "cell " << cell;
    }
    const auto height = static_cast<std::uint32_t>(c.character_height);
    const std::uint8_t* font = height == 16 ? pc::FONT_8X16.data() : pc::FONT_8X14.data();
    for (const std::uint32_t code : {0x00u, 0x41u, 0xC4u, 0xFFu}) {
      for (std::uint32_t row = 0; row < 32; ++row) {
        EXPECT_EQ(plane_byte(2, 32 * code + row), row < height ? font[height * code + row] : 0)
            << "character " << code << " row " << row;
      }
    }
  }

  pc::Frame frame;
  vga.render(frame);
  EXPECT_EQ(frame.width, c.width);
  EXPECT_EQ(frame.height, c.lines);

  const std::uint8_t* bda = machine().ram() + 0x400;
  EXPECT_EQ(bda[0x49], c.mode);
  EXPECT_EQ(bda[0x4A], 80);
  EXPECT_EQ(bda[0x84], c.last_row);
  EXPECT_EQ(bda[0x85], c.character_height);
}

std::uint8_t gc_mode(const Vga& vga) { return vga.graphics(0x05); }

INSTANTIATE_TEST_SUITE_P(
    Modes, VideoBiosModeSet,
    ::testing::Values(
        // 640 x 480 planar graphics at A0000h, in the state the graphics library relies on.
        ModeCase{
            "mode_12h",
            pc::Adapter::vga,
            0x12,
            false,
            0xC0,
            480,
            1,
            true,
            0x04,
            {{"write mode 0", gc_mode, 0x03, 0x00},
             {"read mode 0", gc_mode, 0x08, 0x00},
             {"Set/Reset", [](const Vga& vga) { return vga.graphics(0x00); }, 0xFF, 0x00},
             {"Enable Set/Reset", [](const Vga& vga) { return vga.graphics(0x01); }, 0xFF, 0x00},
             {"Data Rotate", [](const Vga& vga) { return vga.graphics(0x03); }, 0xFF, 0x00},
             {"Bit Mask", [](const Vga& vga) { return vga.graphics(0x08); }, 0xFF, 0xFF},
             {"Map Mask", [](const Vga& vga) { return vga.sequencer(0x02); }, 0xFF, 0x0F},
             {"no chain 4, no odd/even", [](const Vga& vga) { return vga.sequencer(0x04); }, 0x0C,
              0x04},
             {"all planes enabled", [](const Vga& vga) { return vga.attribute(0x12); }, 0xFF, 0x0F},
             {"overscan", [](const Vga& vga) { return vga.attribute(0x11); }, 0xFF, 0x00}},
            480 / 14 - 1,
            640,
            14},
        // 80 x 25 text in 9 x 16 cells at B8000h, 400 lines, set over a graphics screen: the
        // ninth dot repeats the eighth for C0h-DFh (line graphics), and pel panning 8 is none.
        ModeCase{
            "mode_03h",
            pc::Adapter::vga,
            0x03,
            true,
            0x40,
            400,
            16,
            false,
            0x0C,
            {{"9-dot characters", [](const Vga& vga) { return vga.sequencer(0x01); }, 0x01, 0x00},
             {"line graphics", [](const Vga& vga) { return vga.attribute(0x10); }, 0x04, 0x04},
             {"pel panning", [](const Vga& vga) { return vga.attribute(0x13); }, 0x0F, 0x08}},
            24,
            720,
            16},
        // The EGA's 80 x 25 text in 8 x 14 cells, 350 lines.
        ModeCase{
            "mode_03h_ega",
            pc::Adapter::ega,
            0x03,
            false,
            0x80,
            350,
            14,
            false,
            0x0C,
            {{"8-dot characters", [](const Vga& vga) { return vga.sequencer(0x01); }, 0x01, 0x01}},
            24,
            640,
            14}),
    [](const ::testing::TestParamInfo<ModeCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST_F(VideoBios, ModeSetClearsThePlanesUnlessBit7OfAlIsSet) {
  scribble_on_planes();
  set_mode(0x92);
  EXPECT_EQ(plane_byte(0, 0), 0xA5) << "kept";
  EXPECT_EQ(plane_byte(3, 7 * 1000), 0xA8) << "kept";
  EXPECT_EQ(current_mode(), 0x92) << "the BIOS reports the kept-memory bit";

  set_mode(0x12);
  for (int plane = 0; plane < 4; ++plane) {
    for (std::uint32_t offset = 0; offset < Vga::PLANE_SIZE; ++offset) {
      ASSERT_EQ(plane_byte(plane, offset), 0) << "plane " << plane << " offset " << offset;
    }
  }
  EXPECT_EQ(current_mode(), 0x12);
}

TEST_F(VideoBios, ModesTheBiosLacksChangeNothing) {
  set_mode(0x12);
  scribble_on_planes();
  constexpr std::array<std::uint8_t, 12> absent_modes = {0x00, 0x01, 0x02, 0x04, 0x07, 0x0D,
                                                         0x10, 0x11, 0x13, 0x6A, 0x7F, 0x93};
  for (const std::uint8_t mode : absent_modes) {
    const auto before = machine_state(machine());
    set_mode(mode);
    EXPECT_TRUE(machine_state(machine()) == before) << "mode " << int{mode};
    EXPECT_EQ(current_mode(), 0x12) << "mode " << int{mode};
  }
}

TEST_F(EgaVideoBios, HasNoMode12h) {
  const auto before = machine_state(machine());
  set_mode(0x12);
  EXPECT_TRUE(machine_state(machine()) == before);
  EXPECT_EQ(current_mode(), 0x03);

  set_mode(0x83);  // mode 03h it has
  EXPECT_EQ(current_mode(), 0x83);
}

TEST_F(VideoBios, GetModeReportsModeColumnsAndPage) {
  REGISTER_SET in = ax(0x0F00);
  in.BX = 0x12AB;
  const REGISTER_SET out = int10(in);
  EXPECT_EQ(out.AX, 0x5003) << "80 columns, mode 03h";
  EXPECT_EQ(out.BX, 0x00AB) << "page 0 in BH, BL kept";
}

// ---- Palette registers --------------------------------------------------------------------------

TEST_F(VideoBios, AllPaletteRegistersGoThroughTheTransferBuffer) {
  set_mode(0x12);
  constexpr std::array<std::uint8_t, 17> table = {0x3F, 0x3E, 0x2A, 0x15, 0x10, 0x08,
                                                  0x04, 0x02, 0x01, 0x00, 0x11, 0x22,
                                                  0x33, 0x24, 0x35, 0x06, 0x2C};
  machine().conventional_copy_out(table.data(), table.size(), pc::Pc::TRANSFER_BUFFER_ADDRESS);
  int10(at_transfer_buffer(0x1002));
  for (std::uint8_t i = 0; i < 16; ++i) EXPECT_EQ(machine().vga().attribute(i), table[i]);
  EXPECT_EQ(machine().vga().attribute(0x11), table[16]) << "overscan";
  EXPECT_TRUE(display_enabled());

  const std::array<std::uint8_t, 17> zeros{};
  machine().conventional_copy_out(zeros.data(), zeros.size(), pc::Pc::TRANSFER_BUFFER_ADDRESS);
  int10(at_transfer_buffer(0x1009));
  std::array<std::uint8_t, 18> stored{};
  machine().conventional_copy_in(pc::Pc::TRANSFER_BUFFER_ADDRESS, stored.size(), stored.data());
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(stored[i], table[i]) << "byte " << i;
  EXPECT_EQ(stored[17], 0) << "only 17 bytes are stored";
  EXPECT_TRUE(display_enabled());
}

TEST_F(VideoBios, PaletteTablesWrapWithinTheirSegment) {
  // A table at 5000:FFF8: bytes 0-7 at 5FFF8h-5FFFFh, bytes 8-16 at 5000:0000 (50000h), not at
  // 60000h, which the offset cannot reach.
  set_mode(0x12);
  constexpr std::uint32_t end_of_segment = 0x5FFF8, start_of_segment = 0x50000;
  constexpr std::array<std::uint8_t, 17> table = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                                  0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
                                                  0x0D, 0x0E, 0x0F, 0x10, 0x11};
  const std::array<std::uint8_t, 9> decoy = {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
  machine().conventional_copy_out(table.data(), 8, end_of_segment);
  machine().conventional_copy_out(table.data() + 8, 9, start_of_segment);
  machine().conventional_copy_out(decoy.data(), decoy.size(), end_of_segment + 8);
  REGISTER_SET registers = ax(0x1002);
  registers.ES = 0x5000;
  registers.DX = 0xFFF8;
  int10(registers);
  for (std::uint8_t i = 0; i < 16; ++i) EXPECT_EQ(machine().vga().attribute(i), table[i]) << int{i};
  EXPECT_EQ(machine().vga().attribute(0x11), table[16]) << "overscan";

  std::array<std::uint8_t, 17> zeros{};
  machine().conventional_copy_out(zeros.data(), 8, end_of_segment);
  machine().conventional_copy_out(zeros.data(), 9, start_of_segment);
  registers.AX = 0x1009;
  int10(registers);
  std::array<std::uint8_t, 17> stored{};
  machine().conventional_copy_in(end_of_segment, 8, stored.data());
  machine().conventional_copy_in(start_of_segment, 9, stored.data() + 8);
  EXPECT_EQ(stored, table);
  std::array<std::uint8_t, 9> beyond{};
  machine().conventional_copy_in(end_of_segment + 8, beyond.size(), beyond.data());
  EXPECT_EQ(beyond, decoy) << "nothing stored past the end of the segment";
}

TEST_F(VideoBios, SingleAttributeRegisters) {
  set_mode(0x12);
  REGISTER_SET set_one = ax(0x1000);
  set_one.BX = 0x2A05;  // register 5 := 2Ah
  int10(set_one);
  REGISTER_SET set_border = ax(0x1001);
  set_border.BX = 0x3900;
  int10(set_border);
  EXPECT_EQ(machine().vga().attribute(5), 0x2A);
  EXPECT_EQ(machine().vga().attribute(0x11), 0x39);

  REGISTER_SET read_one = ax(0x1007);
  read_one.BX = 0x0005;
  EXPECT_EQ(int10(read_one).BX, 0x2A05);
  EXPECT_EQ(int10(ax(0x1008)).BX >> 8, 0x39);
  EXPECT_TRUE(display_enabled());

  // AX=1003h: BL 1 blink, 0 bright backgrounds (attribute mode control bit 3).
  set_mode(0x03);
  REGISTER_SET intensity = ax(0x1003);
  intensity.BX = 0x0000;
  int10(intensity);
  EXPECT_EQ(machine().vga().attribute(0x10) & 0x08, 0x00);
  intensity.BX = 0x0001;
  int10(intensity);
  EXPECT_EQ(machine().vga().attribute(0x10) & 0x08, 0x08);
}

// AX=1000h loads and AX=1007h reads attribute register BL, BL being the attribute controller's
// index, as a VGA BIOS takes it: the palette registers 00h-0Fh and the registers after them up
// to colour select (14h). A larger BL names no register: both calls ignore it, 1000h writing
// nothing and 1007h leaving BH as it was.
TEST_F(VideoBios, AttributeRegistersByIndexUpToColourSelect) {
  struct Case {
    std::uint8_t index;  // BL
    std::uint8_t value;  // BH, within the register's implemented bits
    bool exists;
  };
  const Case cases[] = {
      {0x00, 0x2A, true},   // the first palette register
      {0x0F, 0x15, true},   // the last
      {0x10, 0x0D, true},   // mode control
      {0x13, 0x03, true},   // horizontal pel panning
      {0x14, 0x0C, true},   // colour select, the last register
      {0x15, 0x3F, false},  // the first index that names none
      {0xFF, 0x3F, false},
  };
  set_mode(0x12);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "BL " << std::hex << int{c.index});
    std::array<std::uint8_t, 21> expected{};
    for (std::uint8_t i = 0; i < expected.size(); ++i) expected[i] = machine().vga().attribute(i);
    if (c.exists) expected[c.index] = c.value;

    REGISTER_SET set = ax(0x1000);
    set.BX = static_cast<std::uint16_t>(c.value << 8 | c.index);
    int10(set);
    for (std::uint8_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(machine().vga().attribute(i), expected[i]) << "register " << int{i};
    }
    EXPECT_TRUE(display_enabled());

    REGISTER_SET read = ax(0x1007);
    read.BX = static_cast<std::uint16_t>(0xEE00 | c.index);
    EXPECT_EQ(int10(read).BX, (c.exists ? c.value << 8 : 0xEE00) | c.index);
    EXPECT_TRUE(display_enabled());
  }
}

// ---- DAC ----------------------------------------------------------------------------------------

TEST_F(VideoBios, ModeSetLoadsTheEgaColoursIntoTheDac) {
  for (const std::uint8_t mode : std::array<std::uint8_t, 2>{0x12, 0x03}) {
    for (unsigned i = 0; i < 256; ++i)
      machine().vga().set_dac(static_cast<std::uint8_t>(i), {1, 2, 3});
    set_mode(mode);
    for (unsigned v = 0; v < 64; ++v) {
      EXPECT_EQ(machine().vga().dac(static_cast<std::uint8_t>(v)), ega_colour(v))
          << "mode " << int{mode} << " entry " << v;
    }
    for (unsigned v = 64; v < 256; ++v) {
      EXPECT_EQ(machine().vga().dac(static_cast<std::uint8_t>(v)), Vga::Rgb{}) << "entry " << v;
    }
    EXPECT_EQ(machine().vga().dac_mask(), 0xFF);
  }
  // Spot checks of the rule: brown, dark grey, yellow, white.
  EXPECT_EQ(machine().vga().dac(0x14), (Vga::Rgb{42, 21, 0}));
  EXPECT_EQ(machine().vga().dac(0x38), (Vga::Rgb{21, 21, 21}));
  EXPECT_EQ(machine().vga().dac(0x3E), (Vga::Rgb{63, 63, 21}));
  EXPECT_EQ(machine().vga().dac(0x3F), (Vga::Rgb{63, 63, 63}));
}

TEST_F(VideoBios, ColourSixShowsBrownAfterMode12h) {
  set_mode(0x12);
  set_pixel(100, 200, 6);
  set_pixel(101, 200, 14);
  pc::Frame frame;
  machine().vga().render(frame);
  EXPECT_EQ(frame.pixels[200 * 640 + 100], 0xAA5500u);
  EXPECT_EQ(frame.pixels[200 * 640 + 101], 0xFFFF55u);
  EXPECT_EQ(frame.pixels[0], 0x000000u);
}

TEST_F(VideoBios, DacRegistersThroughTheBios) {
  set_mode(0x12);
  REGISTER_SET set_one = ax(0x1010);
  set_one.BX = 0x0042;
  set_one.DX = 0x0A00;  // red
  set_one.CX = 0x1B2C;  // green, blue
  int10(set_one);
  EXPECT_EQ(machine().vga().dac(0x42), (Vga::Rgb{0x0A, 0x1B, 0x2C}));

  REGISTER_SET read_one = ax(0x1015);
  read_one.BX = 0x0014;
  const REGISTER_SET brown = int10(read_one);
  EXPECT_EQ(brown.DX >> 8, 42);
  EXPECT_EQ(brown.CX, 21 << 8 | 0);

  // A block of three registers written from and read back to the transfer buffer.
  constexpr std::array<std::uint8_t, 9> block = {1, 2, 3, 4, 5, 6, 61, 62, 63};
  machine().conventional_copy_out(block.data(), block.size(), pc::Pc::TRANSFER_BUFFER_ADDRESS);
  REGISTER_SET set_block = at_transfer_buffer(0x1012);
  set_block.BX = 0x00FE;
  set_block.CX = 3;  // FEh, FFh, then the index wraps to 00h
  int10(set_block);
  EXPECT_EQ(machine().vga().dac(0xFE), (Vga::Rgb{1, 2, 3}));
  EXPECT_EQ(machine().vga().dac(0xFF), (Vga::Rgb{4, 5, 6}));
  EXPECT_EQ(machine().vga().dac(0x00), (Vga::Rgb{61, 62, 63}));

  REGISTER_SET read_block = at_transfer_buffer(0x1017);
  read_block.BX = 0x0013;  // entries 13h (cyan-green) and 14h (brown)
  read_block.CX = 2;
  int10(read_block);
  std::array<std::uint8_t, 6> read{};
  machine().conventional_copy_in(pc::Pc::TRANSFER_BUFFER_ADDRESS, read.size(), read.data());
  EXPECT_EQ(read, (std::array<std::uint8_t, 6>{0, 63, 42, 42, 21, 0}));
}

// The DAC's index and component after each DAC service, as a program that goes on at 3C9h finds
// them: a VGA DAC moves to the next entry after the third component of one, so a service that
// wrote or read whole entries leaves the next write at red of the entry after its last (1010h,
// 1012h), or the next read at red of the entry after its last (1015h, 1017h).
TEST_F(VideoBios, DacServicesLeaveTheIndexAtTheEntryAfterTheirLast) {
  struct Case {
    const char* name;
    REGISTER_SET call;
    bool writes;        // the services that write entries leave the write index, else the read
    std::uint8_t next;  // the entry after the service's last one
  };
  const auto block = [this](std::uint16_t function, std::uint8_t first, std::uint16_t count) {
    REGISTER_SET call = at_transfer_buffer(function);
    call.BX = first;
    call.CX = count;
    return call;
  };
  const auto one = [](std::uint16_t function, std::uint8_t entry) {
    REGISTER_SET call = ax(function);
    call.BX = entry;
    call.DX = 0x0100;
    call.CX = 0x0203;
    return call;
  };
  const Case cases[] = {
      {"AX=1010h, one entry", one(0x1010, 0x40), true, 0x41},
      {"AX=1012h, one entry", block(0x1012, 0x01, 1), true, 0x02},
      {"AX=1012h, three entries", block(0x1012, 0xA0, 3), true, 0xA3},
      {"AX=1015h, one entry", one(0x1015, 0x20), false, 0x21},
      {"AX=1017h, one entry", block(0x1017, 0x30, 1), false, 0x31},
      {"AX=1017h, two entries", block(0x1017, 0x13, 2), false, 0x15},
  };
  // Block writes take their components from here; the bytes after them are not theirs.
  constexpr std::array<std::uint8_t, 12> table = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x3F, 0x3F, 0x3F};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_mode(0x12);
    machine().conventional_copy_out(table.data(), table.size(), pc::Pc::TRANSFER_BUFFER_ADDRESS);
    for (unsigned i = 0; i < 256; ++i) {
      const auto v = static_cast<std::uint8_t>(i % 64);
      machine().vga().set_dac(static_cast<std::uint8_t>(i),
                              {v, 63, static_cast<std::uint8_t>(63 - v)});
    }
    const auto after_next = static_cast<std::uint8_t>(c.next + 1);
    const Vga::Rgb next_before = machine().vga().dac(c.next);
    const Vga::Rgb after_next_before = machine().vga().dac(after_next);

    int10(c.call);
    if (c.writes) {
      EXPECT_EQ(machine().vga().port_in(0x3C8), c.next) << "the write index";
      for (const std::uint8_t component : {40, 50, 60}) machine().vga().port_out(0x3C9, component);
      EXPECT_EQ(machine().vga().dac(c.next), (Vga::Rgb{40, 50, 60}));
      EXPECT_EQ(machine().vga().dac(after_next), after_next_before);
    } else {
      std::array<std::uint8_t, 3> read{};
      for (std::uint8_t& component : read) component = machine().vga().port_in(0x3C9);
      EXPECT_EQ(read, (std::array<std::uint8_t, 3>{next_before.red, next_before.green,
                                                   next_before.blue}));
    }
  }
}

// ---- Font information ---------------------------------------------------------------------------

// The ROM sets: BH=02h the 8 x 14 at C000:1000, BH=06h the 8 x 16 at C000:2000. CX and DL
// describe the screen's font in every mode: 16 lines and 25 rows in the VGA's text mode, 14 and
// 25 in the EGA's, 14 and 34 in mode 12h, where the graphics library uses the 8 x 14 set.
TEST_F(VideoBios, FontInformationPointsAtTheRomSets) {
  struct Case {
    pc::Adapter adapter;
    std::uint8_t mode;
    std::uint8_t set;  // BH
    std::uint16_t offset;
    const std::uint8_t* glyphs;
    std::size_t size;
    std::uint16_t height;   // CX
    std::uint8_t last_row;  // DL
  };
  const Case cases[] = {
      {pc::Adapter::vga, 0x03, 0x02, 0x1000, pc::FONT_8X14.data(), pc::FONT_8X14.size(), 16, 24},
      {pc::Adapter::vga, 0x03, 0x06, 0x2000, pc::FONT_8X16.data(), pc::FONT_8X16.size(), 16, 24},
      {pc::Adapter::vga, 0x12, 0x02, 0x1000, pc::FONT_8X14.data(), pc::FONT_8X14.size(), 14, 33},
      {pc::Adapter::vga, 0x12, 0x06, 0x2000, pc::FONT_8X16.data(), pc::FONT_8X16.size(), 14, 33},
      {pc::Adapter::ega, 0x03, 0x02, 0x1000, pc::FONT_8X14.data(), pc::FONT_8X14.size(), 14, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " BH " << int{c.set}
                                    << (c.adapter == pc::Adapter::ega ? " EGA" : ""));
    rebuild(pc::MachineConfig{.adapter = c.adapter});
    set_mode(c.mode);
    REGISTER_SET request = ax(0x1130);
    request.BX = static_cast<std::uint16_t>(c.set << 8);
    const REGISTER_SET out = int10(request);
    EXPECT_EQ(out.ES, 0xC000);
    EXPECT_EQ(out.BP, c.offset);
    EXPECT_EQ(out.CX, c.height) << "bytes per character";
    EXPECT_EQ(out.DX & 0xFF, c.last_row) << "rows - 1";

    const std::uint32_t font = std::uint32_t{out.ES} * 16 + out.BP;
    for (std::uint32_t i = 0; i < c.size; ++i) {
      ASSERT_EQ(machine().conventional_read(font + i), c.glyphs[i]) << "byte " << i;
    }
    machine().memory_write(font, 0x5A);
    EXPECT_EQ(machine().memory_read(font), c.glyphs[0]) << "the font is in ROM";
  }

  // INT 43h, the graphics character set, points at the 8 x 14 set; the 8 x 8 and 9-dot sets are
  // not in this ROM.
  rebuild({});
  REGISTER_SET request = ax(0x1130);
  request.BX = 0x0100;
  const REGISTER_SET graphics_set = int10(request);
  EXPECT_EQ(graphics_set.ES, 0xC000);
  EXPECT_EQ(graphics_set.BP, 0x1000);
  for (const std::uint16_t absent_set : {0x0300, 0x0400, 0x0500, 0x0700}) {
    request.BX = absent_set;
    request.ES = 0x1234;
    request.BP = 0x5678;
    const REGISTER_SET absent = int10(request);
    EXPECT_EQ(absent.ES, 0x1234) << "BX " << absent_set;
    EXPECT_EQ(absent.BP, 0x5678) << "BX " << absent_set;
  }
}

// ---- Adapter identification and unknown functions -----------------------------------------------

TEST_F(VideoBios, IdentifiesAsVga) {
  const REGISTER_SET combination = int10(ax(0x1A00));
  EXPECT_EQ(combination.AX & 0xFF, 0x1A);
  EXPECT_EQ(combination.BX, 0x0008);

  REGISTER_SET information = ax(0x1200);
  information.BX = 0x0010;
  const REGISTER_SET ega_information = int10(information);
  EXPECT_EQ(ega_information.BX, 0x0003) << "colour, 256 KB";
}

TEST_F(EgaVideoBios, HasNoVgaFunctions) {
  REGISTER_SET information = ax(0x1200);
  information.BX = 0x0010;
  EXPECT_EQ(int10(information).BX, 0x0003) << "colour, 256 KB";

  const std::array<std::uint8_t, 17> marker = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                               0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  machine().conventional_copy_out(marker.data(), marker.size(), pc::Pc::TRANSFER_BUFFER_ADDRESS);
  for (const REGISTER_SET& call :
       {ax(0x1A00), at_transfer_buffer(0x1009), ax(0x1007), ax(0x1015)}) {
    EXPECT_TRUE(same_registers(int10(call), call)) << "AX=" << std::hex << call.AX;
  }
  std::array<std::uint8_t, 17> after{};
  machine().conventional_copy_in(pc::Pc::TRANSFER_BUFFER_ADDRESS, after.size(), after.data());
  EXPECT_EQ(after, marker);
}

TEST_F(VideoBios, UnknownFunctionsLeaveTheRegisters) {
  constexpr std::array<std::uint16_t, 6> unknown = {0x4F00, 0x1020, 0x1100, 0x1A05, 0xFF00, 0x1300};
  for (const std::uint16_t function : unknown) {
    REGISTER_SET call = ax(function);
    call.BX = 0x1111;
    call.CX = 0x2222;
    call.DX = 0x3333;
    call.BP = 0x4444;
    call.ES = 0x5555;
    call.FLAGS = 0x0246;
    EXPECT_TRUE(same_registers(int10(call), call)) << "AX=" << std::hex << function;
  }
}

// ---- Start mode ---------------------------------------------------------------------------------

TEST_F(VideoBios, StartModes) {
  struct Case {
    pc::Adapter adapter;
    std::uint8_t start_mode;
    std::uint8_t reported;
    int lines;  // of the mode the adapter is really in
  };
  const Case cases[] = {
      {pc::Adapter::vga, 0x03, 0x03, 400}, {pc::Adapter::vga, 0x12, 0x12, 480},
      {pc::Adapter::vga, 0x13, 0x13, 400},  // not implemented: text registers, mode 13h reported
      {pc::Adapter::vga, 0x07, 0x07, 400}, {pc::Adapter::ega, 0x03, 0x03, 350},
  };
  for (const Case& c : cases) {
    rebuild(pc::MachineConfig{.adapter = c.adapter, .start_mode = c.start_mode});
    EXPECT_EQ(current_mode(), c.reported) << "start mode " << int{c.start_mode};
    EXPECT_EQ(displayed_lines(machine().vga()), c.lines) << "start mode " << int{c.start_mode};
    EXPECT_EQ(machine().vga().dac(0x14), (Vga::Rgb{42, 21, 0}));
  }

  // A start mode the BIOS lacks cannot be set again once left.
  rebuild(pc::MachineConfig{.start_mode = 0x13});
  set_mode(0x13);
  EXPECT_EQ(current_mode(), 0x13) << "nothing changed";
  set_mode(0x03);
  EXPECT_EQ(current_mode(), 0x03);
  set_mode(0x13);
  EXPECT_EQ(current_mode(), 0x03);
}

}  // namespace
