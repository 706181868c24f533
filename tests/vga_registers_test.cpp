// The VGA adapter's register files through the I/O ports: the index and data ports, holes and
// wide indexes, the bits each register keeps, the CRT controller's address select and protect
// bit, the attribute controller's flip-flop and palette lock, Input Status, the ports that decode
// nothing, and reset.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pc/vga/vga.hpp"
#include "support/print.hpp"
#include "support/vga_fixture.hpp"

namespace {

using pc::Vga;
using test::hex;
using test::VgaTest;
using test::WINDOW;

// ---- Register files -----------------------------------------------------------------------------

struct RegisterFile {
  const char* name;
  std::uint16_t index_port, data_port;
  int count;            // registers
  int index_bits_mask;  // bits the index register keeps
};

void PrintTo(const RegisterFile& c, std::ostream* out) {
  *out << c.name << ": ports " << hex(c.index_port, 3) << " and " << hex(c.data_port, 3) << ", "
       << c.count << " registers, index mask " << hex(static_cast<unsigned>(c.index_bits_mask));
}

class RegisterFileTest : public VgaTest, public ::testing::WithParamInterface<RegisterFile> {
 protected:
  std::vector<std::uint8_t> snapshot(const RegisterFile& file) {
    std::vector<std::uint8_t> values;
    for (int i = 0; i < file.count; ++i) {
      out(file.index_port, static_cast<std::uint8_t>(i));
      values.push_back(in(file.data_port));
    }
    return values;
  }
};

TEST_P(RegisterFileTest, HolesAndWideIndexesCorruptNothing) {
  const RegisterFile& file = GetParam();
  out(0x3C2, 0x01);  // CRTC at 3Dxh
  for (int i = 0; i < file.count; ++i) {
    out(file.index_port, static_cast<std::uint8_t>(i));
    out(file.data_port, static_cast<std::uint8_t>(0xA5 ^ (i * 0x1D)));
  }
  const std::vector<std::uint8_t> before = snapshot(file);

  // Indexes inside the decoded width that name no register: writes dropped, reads FFh.
  for (int hole = file.count; hole <= file.index_bits_mask; ++hole) {
    out(file.index_port, static_cast<std::uint8_t>(hole));
    EXPECT_EQ(in(file.index_port), hole);
    out(file.data_port, 0x00);
    out(file.data_port, 0xFF);
    EXPECT_EQ(in(file.data_port), 0xFF) << file.name << " " << hole;
  }
  EXPECT_EQ(snapshot(file), before) << file.name;

  // An index wider than the register keeps only the decoded bits.
  out(file.index_port, static_cast<std::uint8_t>(file.index_bits_mask + 1 + 2));
  EXPECT_EQ(in(file.index_port), 2);
}

INSTANTIATE_TEST_SUITE_P(Files, RegisterFileTest,
                         ::testing::Values(RegisterFile{"sequencer", 0x3C4, 0x3C5, 5, 0x07},
                                           RegisterFile{"graphics", 0x3CE, 0x3CF, 9, 0x0F},
                                           RegisterFile{"crtc", 0x3D4, 0x3D5, 25, 0x1F}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(VgaTest, AttributeHolesCorruptNothing) {
  for (std::uint8_t i = 0; i < 0x15; ++i) attr(i, static_cast<std::uint8_t>(i * 3 + 1));
  std::array<std::uint8_t, 0x15> before{};
  for (std::uint8_t i = 0; i < 0x15; ++i) before[i] = vga.attribute(i);
  for (std::uint8_t hole = 0x15; hole < 0x20; ++hole) {
    attr(hole, 0xFF);
    reset_flip_flop();
    out(0x3C0, hole);
    EXPECT_EQ(in(0x3C1), 0xFF);
  }
  reset_flip_flop();
  out(0x3C0, 0x42);  // bit 6 is not decoded: index 2, palette address source clear
  EXPECT_EQ(in(0x3C0), 0x02);
  out(0x3C0, 0x3E);
  before[2] = 0x3E;
  for (std::uint8_t i = 0; i < 0x15; ++i) EXPECT_EQ(vga.attribute(i), before[i]) << int{i};
}

TEST_F(VgaTest, WideSequencerIndexWrapsOntoItsRegister) {
  seq(2, 0x0F);
  out(0x3C4, 0x0A);  // 3-bit index: register 2
  out(0x3C5, 0x03);
  EXPECT_EQ(vga.sequencer(2), 0x03);
}

struct ReservedCase {
  const char* name;
  std::uint16_t index_port, data_port;
  std::uint8_t index, expected;  // after writing FFh
};

void PrintTo(const ReservedCase& c, std::ostream* out) {
  *out << c.name << ": ports " << hex(c.index_port, 3) << " and " << hex(c.data_port, 3)
       << ", index " << hex(c.index) << ": FFh reads back as " << hex(c.expected);
}

class ReservedBitsTest : public VgaTest, public ::testing::WithParamInterface<ReservedCase> {};

TEST_P(ReservedBitsTest, ReadBackAsZero) {
  const ReservedCase& c = GetParam();
  out(0x3C2, 0x01);
  out(c.index_port, c.index);
  out(c.data_port, 0xFF);
  EXPECT_EQ(in(c.data_port), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Registers, ReservedBitsTest,
                         ::testing::Values(ReservedCase{"reset", 0x3C4, 0x3C5, 0, 0x03},
                                           ReservedCase{"clocking", 0x3C4, 0x3C5, 1, 0x3D},
                                           ReservedCase{"map_mask", 0x3C4, 0x3C5, 2, 0x0F},
                                           ReservedCase{"character_map", 0x3C4, 0x3C5, 3, 0x3F},
                                           ReservedCase{"memory_mode", 0x3C4, 0x3C5, 4, 0x0E},
                                           ReservedCase{"set_reset", 0x3CE, 0x3CF, 0, 0x0F},
                                           ReservedCase{"data_rotate", 0x3CE, 0x3CF, 3, 0x1F},
                                           ReservedCase{"read_map", 0x3CE, 0x3CF, 4, 0x03},
                                           ReservedCase{"graphics_mode", 0x3CE, 0x3CF, 5, 0x7B},
                                           ReservedCase{"miscellaneous", 0x3CE, 0x3CF, 6, 0x0F},
                                           ReservedCase{"bit_mask", 0x3CE, 0x3CF, 8, 0xFF},
                                           ReservedCase{"crtc_offset", 0x3D4, 0x3D5, 0x13, 0xFF}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(VgaTest, AttributeAndMiscOutputKeepTheirImplementedBits) {
  // Attribute registers after FFh was written: the bits each implements.
  const std::pair<std::uint8_t, std::uint8_t> kept[] = {{0x05, 0x3F}, {0x10, 0xEF}, {0x11, 0xFF},
                                                        {0x12, 0x3F}, {0x13, 0x0F}, {0x14, 0x0F}};
  for (const auto& [index, bits] : kept) attr(index, 0xFF);
  for (const auto& [index, bits] : kept) EXPECT_EQ(vga.attribute(index), bits) << int{index};
  out(0x3C2, 0xFF);
  EXPECT_EQ(in(0x3CC), 0xEF);
}

TEST_F(VgaTest, SettersIgnoreIndexesPastTheirFile) {
  vga.set_sequencer(5, 0x12);
  vga.set_graphics(9, 0x12);
  vga.set_crtc(25, 0x12);
  vga.set_attribute(0x15, 0x12);
  EXPECT_EQ(vga.sequencer(5), 0xFF);
  EXPECT_EQ(vga.graphics(9), 0xFF);
  EXPECT_EQ(vga.crtc(25), 0xFF);
  EXPECT_EQ(vga.attribute(0x15), 0xFF);
  for (std::uint8_t i = 0; i < 5; ++i) EXPECT_EQ(vga.sequencer(i), 0);
  for (std::uint8_t i = 0; i < 9; ++i) EXPECT_EQ(vga.graphics(i), 0);
  for (std::uint8_t i = 0; i < 25; ++i) EXPECT_EQ(vga.crtc(i), 0);
  for (std::uint8_t i = 0; i < 0x15; ++i) EXPECT_EQ(vga.attribute(i), 0);
}

TEST_F(VgaTest, CrtcFollowsMiscOutputAddressSelect) {
  out(0x3C2, 0x00);  // monochrome addressing: 3B4h/3B5h
  out(0x3B4, 0x0E);
  out(0x3B5, 0x12);
  out(0x3D4, 0x0F);
  out(0x3D5, 0x34);
  EXPECT_EQ(vga.crtc(0x0E), 0x12);
  EXPECT_EQ(vga.crtc(0x0F), 0x00);
  EXPECT_EQ(in(0x3D5), 0xFF);
  out(0x3C2, 0x01);  // colour addressing: 3D4h/3D5h
  out(0x3D4, 0x0F);
  out(0x3D5, 0x34);
  out(0x3B5, 0x56);
  EXPECT_EQ(vga.crtc(0x0F), 0x34);
  EXPECT_EQ(in(0x3D5), 0x34);
  EXPECT_EQ(in(0x3B5), 0xFF);
}

TEST_F(VgaTest, CrtcProtectBitGuardsRegisters0To7) {
  out(0x3C2, 0x01);
  crtc(0x11, 0x80);
  for (std::uint8_t i = 0; i < 8; ++i) crtc(i, 0xFF);
  for (std::uint8_t i = 0; i < 7; ++i) EXPECT_EQ(vga.crtc(i), 0x00) << int{i};
  EXPECT_EQ(vga.crtc(7), 0x10) << "line compare bit 8 stays writable";
  crtc(0x08, 0x1F);
  EXPECT_EQ(vga.crtc(0x08), 0x1F);
  crtc(0x11, 0x0E);
  crtc(0x01, 0x4F);
  EXPECT_EQ(vga.crtc(0x01), 0x4F);
}

// ---- Attribute controller flip-flop -------------------------------------------------------------

TEST_F(VgaTest, AttributePortAlternatesIndexAndData) {
  reset_flip_flop();
  out(0x3C0, 0x05);
  out(0x3C0, 0x2A);  // data
  out(0x3C0, 0x32);  // index 12h, palette address source set
  out(0x3C0, 0x0F);  // data
  EXPECT_EQ(vga.attribute(0x05), 0x2A);
  EXPECT_EQ(vga.attribute(0x12), 0x0F);
  EXPECT_EQ(in(0x3C0), 0x32);
  EXPECT_EQ(in(0x3C1), 0x0F);
  EXPECT_EQ(in(0x3C1), 0x0F) << "reading 3C1h does not move the flip-flop";
  out(0x3C0, 0x31);  // an index again
  EXPECT_EQ(in(0x3C0), 0x31);
}

TEST_F(VgaTest, InputStatusReadResetsTheFlipFlopToIndex) {
  out(0x3C2, 0x01);  // colour addressing: 3DAh
  in(0x3DA);
  out(0x3C0, 0x01);
  in(0x3DA);         // abandons the pending data write
  out(0x3C0, 0x03);  // index
  out(0x3C0, 0x15);  // data
  EXPECT_EQ(vga.attribute(0x01), 0x00);
  EXPECT_EQ(vga.attribute(0x03), 0x15);

  out(0x3C2, 0x00);  // monochrome: only 3BAh resets it
  out(0x3C0, 0x04);
  EXPECT_EQ(in(0x3DA), 0xFF);
  out(0x3C0, 0x21);  // data for index 4
  EXPECT_EQ(vga.attribute(0x04), 0x21);
  out(0x3C0, 0x06);
  in(0x3BA);
  out(0x3C0, 0x07);
  out(0x3C0, 0x11);
  EXPECT_EQ(vga.attribute(0x06), 0x00);
  EXPECT_EQ(vga.attribute(0x07), 0x11);
}

TEST_F(VgaTest, PaletteIsLockedWhileTheDisplayOwnsIt) {
  reset_flip_flop();
  out(0x3C0, 0x21);  // palette 1, address source set
  out(0x3C0, 0x3F);
  EXPECT_EQ(vga.attribute(0x01), 0x00);
  out(0x3C0, 0x30);  // mode control is not locked
  out(0x3C0, 0x01);
  EXPECT_EQ(vga.attribute(0x10), 0x01);
  out(0x3C0, 0x01);  // address source clear: loadable
  out(0x3C0, 0x3F);
  EXPECT_EQ(vga.attribute(0x01), 0x3F);
}

TEST_F(VgaTest, InputStatusShowsVerticalRetraceComingAndGoing) {
  out(0x3C2, 0x01);
  bool retrace = false, display = false;
  for (int i = 0; i < 128; ++i) {
    const std::uint8_t status = in(0x3DA);
    if (status & 0x08) {
      retrace = true;
      EXPECT_TRUE(status & 0x01) << "retrace is also display disabled";
    } else {
      display = true;
    }
  }
  EXPECT_TRUE(retrace);
  EXPECT_TRUE(display);
}

// ---- Ports that decode nothing, and reset -------------------------------------------------------

TEST_F(VgaTest, UndecodedPortsReadFFAndIgnoreWrites) {
  for (std::uint16_t port : std::array<std::uint16_t, 5>{0x3B0, 0x3C3, 0x3CB, 0x3CD, 0x3DF}) {
    out(port, 0x00);
    EXPECT_EQ(in(port), 0xFF) << std::hex << port;
  }
  for (std::uint8_t i = 0; i < 5; ++i) EXPECT_EQ(vga.sequencer(i), 0);
  for (std::uint8_t i = 0; i < 9; ++i) EXPECT_EQ(vga.graphics(i), 0);
}

TEST_F(VgaTest, ResetRestoresPowerOnState) {
  planar();
  attr(0x10, 0x01);
  out(0x3C8, 3);
  for (int i = 0; i < 3; ++i) out(0x3C9, 0x3F);
  out(0x3C6, 0x0F);
  vga.write(WINDOW + 5, 0x99);
  vga.read(WINDOW + 5);
  out(0x3C0, 0x10);  // flip-flop to data
  vga.reset();
  EXPECT_EQ(vga.misc_output(), 0);
  EXPECT_EQ(vga.sequencer(2), 0);
  EXPECT_EQ(vga.graphics(6), 0);
  EXPECT_EQ(vga.attribute(0x10), 0);
  EXPECT_EQ(vga.dac(3), (Vga::Rgb{}));
  EXPECT_EQ(vga.dac_mask(), 0xFF);
  EXPECT_EQ(vga.plane_byte(0, 5), 0);
  EXPECT_EQ(vga.latch(), 0u);
  out(0x3C0, 0x11);  // an index after reset
  out(0x3C0, 0x07);
  EXPECT_EQ(vga.attribute(0x11), 0x07);
}

}  // namespace
