// The VGA adapter on its own: registers programmed through the I/O ports as a DOS program does,
// memory reached through the processor window, and the picture it makes. Expected values follow
// the IBM VGA's register rules, worked out per plane and per bit here.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/vga/vga.hpp"

namespace {

using pc::Vga;
using Planes = std::array<std::uint8_t, 4>;

constexpr std::uint32_t WINDOW = 0xA0000;

class VgaTest : public ::testing::Test {
 protected:
  void out(std::uint16_t port, std::uint8_t value) { vga.port_out(port, value); }
  std::uint8_t in(std::uint16_t port) { return vga.port_in(port); }

  void seq(std::uint8_t index, std::uint8_t value) {
    out(0x3C4, index);
    out(0x3C5, value);
  }
  void gc(std::uint8_t index, std::uint8_t value) {
    out(0x3CE, index);
    out(0x3CF, value);
  }
  void crtc(std::uint8_t index, std::uint8_t value) {  // colour addressing (Misc Output bit 0)
    out(0x3D4, index);
    out(0x3D5, value);
  }
  // Input Status 1, which resets the attribute flip-flop, at 3DAh or 3BAh as Misc Output bit 0
  // says.
  void reset_flip_flop() { in(vga.misc_output() & 0x01 ? 0x3DA : 0x3BA); }
  // Loads an attribute register with the palette address source clear, then gives the palette
  // back to the display, as the BIOS does.
  void attr(std::uint8_t index, std::uint8_t value) {
    reset_flip_flop();
    out(0x3C0, index);
    out(0x3C0, value);
    out(0x3C0, 0x20);
  }

  // Sequential planar addressing at A0000h, all planes written, write and read mode 0.
  void planar() {
    out(0x3C2, 0x63);
    seq(2, 0x0F);
    seq(4, 0x06);
    gc(5, 0x00);
    gc(6, 0x05);
    gc(8, 0xFF);
  }

  void set_planes(std::uint32_t offset, const Planes& bytes) {
    for (std::size_t p = 0; p < 4; ++p) vga.set_plane_byte(static_cast<int>(p), offset, bytes[p]);
  }
  Planes planes_at(std::uint32_t offset) const {
    Planes bytes{};
    for (std::size_t p = 0; p < 4; ++p) bytes[p] = vga.plane_byte(static_cast<int>(p), offset);
    return bytes;
  }

  Vga vga;
};

std::uint32_t word_of(const Planes& bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
}

// ---- Write modes --------------------------------------------------------------------------------

struct WriteCase {
  int mode;
  std::uint8_t cpu;
  std::uint8_t rotate;    // GC 3 bits 0-2
  std::uint8_t function;  // GC 3 bits 3-4: replace, AND, OR, XOR
  std::uint8_t set_reset, enable_set_reset, bit_mask, map_mask;
  Planes expected;
};

// Latches (loaded from offset 100h) and the destination's bytes (offset 200h) before the write.
constexpr Planes LATCHED = {0x0F, 0x33, 0x55, 0xF0};
constexpr Planes DESTINATION = {0x11, 0x22, 0x44, 0x88};

class WriteModeTest : public VgaTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteModeTest, CombinesCpuByteSetResetLatchesAndMasks) {
  const WriteCase& c = GetParam();
  planar();
  set_planes(0x100, LATCHED);
  set_planes(0x200, DESTINATION);
  vga.read(WINDOW + 0x100);
  gc(0, c.set_reset);
  gc(1, c.enable_set_reset);
  gc(3, static_cast<std::uint8_t>(c.rotate | (c.function << 3)));
  gc(5, static_cast<std::uint8_t>(c.mode));
  gc(8, c.bit_mask);
  seq(2, c.map_mask);

  vga.write(WINDOW + 0x200, c.cpu);

  EXPECT_EQ(planes_at(0x200), c.expected);
  EXPECT_EQ(planes_at(0x100), LATCHED);
  EXPECT_EQ(vga.latch(), word_of(LATCHED)) << "a write does not load the latches";
}

// Expected bytes: per plane, the data source of the mode (rotated CPU byte or set/reset bit in
// mode 0, latch in mode 1, CPU bit n in mode 2, set/reset with the rotated CPU byte AND bit mask
// as mask in mode 3), combined with the plane's latch, new bits where the mask is set and latched
// bits elsewhere; planes outside the map mask keep their byte.
INSTANTIATE_TEST_SUITE_P(
    Modes, WriteModeTest,
    ::testing::Values(
        // Mode 0: CPU byte, rotation.
        WriteCase{0, 0xC3, 0, 0, 0x0, 0x0, 0xFF, 0xF, {0xC3, 0xC3, 0xC3, 0xC3}},
        WriteCase{0, 0x81, 1, 0, 0x0, 0x0, 0xFF, 0xF, {0xC0, 0xC0, 0xC0, 0xC0}},
        WriteCase{0, 0x12, 4, 0, 0x0, 0x0, 0xFF, 0xF, {0x21, 0x21, 0x21, 0x21}},
        WriteCase{0, 0x01, 7, 0, 0x0, 0x0, 0xFF, 0xF, {0x02, 0x02, 0x02, 0x02}},
        // Mode 0: set/reset, partly enabled, not rotated.
        WriteCase{0, 0x00, 0, 0, 0x5, 0xF, 0xFF, 0xF, {0xFF, 0x00, 0xFF, 0x00}},
        WriteCase{0, 0x3C, 0, 0, 0xF, 0x3, 0xFF, 0xF, {0xFF, 0xFF, 0x3C, 0x3C}},
        WriteCase{0, 0x77, 3, 0, 0xA, 0xF, 0xFF, 0xF, {0x00, 0xFF, 0x00, 0xFF}},
        // Mode 0: logical functions with the latches.
        WriteCase{0, 0x3C, 0, 1, 0x0, 0x0, 0xFF, 0xF, {0x0C, 0x30, 0x14, 0x30}},
        WriteCase{0, 0x3C, 0, 2, 0x0, 0x0, 0xFF, 0xF, {0x3F, 0x3F, 0x7D, 0xFC}},
        WriteCase{0, 0x3C, 0, 3, 0x0, 0x0, 0xFF, 0xF, {0x33, 0x0F, 0x69, 0xCC}},
        // Mode 0: bit mask keeps latched bits (not the destination's), map mask keeps planes.
        WriteCase{0, 0x00, 0, 0, 0x0, 0x0, 0xF0, 0xF, {0x0F, 0x03, 0x05, 0x00}},
        WriteCase{0, 0xFF, 0, 0, 0x0, 0x0, 0x00, 0xF, {0x0F, 0x33, 0x55, 0xF0}},
        WriteCase{0, 0xFF, 0, 0, 0x0, 0x0, 0xFF, 0x5, {0xFF, 0x22, 0xFF, 0x88}},
        WriteCase{0, 0x00, 0, 3, 0xF, 0xF, 0x0F, 0xF, {0x00, 0x3C, 0x5A, 0xFF}},
        WriteCase{0, 0x88, 2, 2, 0x1, 0x1, 0xCC, 0xB, {0xCF, 0x33, 0x44, 0xF0}},
        // Mode 1: the latches, whatever the CPU byte, function and bit mask.
        WriteCase{1, 0x5A, 0, 0, 0x0, 0x0, 0x0F, 0xE, {0x11, 0x33, 0x55, 0xF0}},
        WriteCase{1, 0x00, 5, 3, 0xF, 0xF, 0x00, 0xF, {0x0F, 0x33, 0x55, 0xF0}},
        // Mode 2: CPU bits 0-3 as the colour, no rotation, set/reset ignored.
        WriteCase{2, 0x0A, 3, 0, 0x0, 0x0, 0xFF, 0xF, {0x00, 0xFF, 0x00, 0xFF}},
        WriteCase{2, 0xF5, 0, 0, 0x0, 0x0, 0x3C, 0xF, {0x3F, 0x03, 0x7D, 0xC0}},
        WriteCase{2, 0x06, 0, 2, 0x0, 0x0, 0xFF, 0xF, {0x0F, 0xFF, 0xFF, 0xF0}},
        WriteCase{2, 0x09, 0, 1, 0x6, 0xF, 0xFF, 0x7, {0x0F, 0x00, 0x00, 0x88}},
        // Mode 3: set/reset colour under the rotated CPU byte AND bit mask; GC 1 ignored.
        WriteCase{3, 0xF0, 0, 0, 0xC, 0x0, 0xFF, 0xF, {0x0F, 0x03, 0xF5, 0xF0}},
        WriteCase{3, 0xF0, 4, 0, 0xF, 0x0, 0x3C, 0xF, {0x0F, 0x3F, 0x5D, 0xFC}},
        WriteCase{3, 0xFF, 0, 3, 0xF, 0x0, 0xFF, 0xF, {0xF0, 0xCC, 0xAA, 0x0F}},
        WriteCase{3, 0x81, 1, 2, 0x3, 0xC, 0xFF, 0x9, {0xCF, 0x22, 0x44, 0xF0}}));

TEST_F(VgaTest, ReadThenWriteOfOnePixelKeepsItsNeighbours) {
  // The library's pixel write: set/reset on all planes, one bit in the bit mask, latch and write.
  planar();
  set_planes(0x0A1, {0xF0, 0x0F, 0xAA, 0x55});
  gc(0, 0x09);
  gc(1, 0x0F);
  gc(8, 0x04);
  vga.read(WINDOW + 0x0A1);
  vga.write(WINDOW + 0x0A1, 0xFF);
  EXPECT_EQ(planes_at(0x0A1), (Planes{0xF4, 0x0B, 0xAA, 0x55}));
}

// ---- Reads and latches --------------------------------------------------------------------------

TEST_F(VgaTest, ReadsLoadTheLatchesFromTheAddressRead) {
  planar();
  set_planes(0x10, {0x01, 0x02, 0x03, 0x04});
  set_planes(0x11, {0xA1, 0xB2, 0xC3, 0xD4});
  vga.read(WINDOW + 0x10);
  EXPECT_EQ(vga.latch(), 0x04030201u);
  vga.read(WINDOW + 0x11);
  EXPECT_EQ(vga.latch(), 0xD4C3B2A1u);
  gc(5, 0x08);  // read mode 1 loads them too
  vga.read(WINDOW + 0x10);
  EXPECT_EQ(vga.latch(), 0x04030201u);
  EXPECT_EQ(vga.read(0x9FFFF), 0xFF) << "outside the window";
  EXPECT_EQ(vga.latch(), 0x04030201u);
}

struct ReadMapCase {
  std::uint8_t read_map;  // GC 4, bits 2-7 not decoded
  std::uint8_t expected;
};

class ReadMode0Test : public VgaTest, public ::testing::WithParamInterface<ReadMapCase> {};

TEST_P(ReadMode0Test, ReturnsTheSelectedPlane) {
  planar();
  set_planes(0x1234, {0x11, 0x22, 0x33, 0x44});
  gc(4, GetParam().read_map);
  EXPECT_EQ(vga.read(WINDOW + 0x1234), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Planes, ReadMode0Test,
                         ::testing::Values(ReadMapCase{0, 0x11}, ReadMapCase{1, 0x22},
                                           ReadMapCase{2, 0x33}, ReadMapCase{3, 0x44},
                                           ReadMapCase{0xFE, 0x33}));

struct CompareCase {
  std::uint8_t compare, care;  // GC 2 Colour Compare, GC 7 Colour Don't Care
  std::uint8_t expected;
};

class ReadMode1Test : public VgaTest, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(ReadMode1Test, SetsBitsWhereTheComparedPlanesMatch) {
  // Pixels from the left (bit 7 first) have the colours 8, C, A, E, 1, 5, 3, 7.
  planar();
  set_planes(0x40, {0x0F, 0x33, 0x55, 0xF0});
  gc(5, 0x08);
  gc(2, GetParam().compare);
  gc(7, GetParam().care);
  EXPECT_EQ(vga.read(WINDOW + 0x40), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ColourCompare, ReadMode1Test,
                         ::testing::Values(CompareCase{0x8, 0xF, 0x80}, CompareCase{0x7, 0xF, 0x01},
                                           CompareCase{0x0, 0x0, 0xFF},  // every plane "don't care"
                                           CompareCase{0x0, 0x8, 0x0F},  // plane 3 clear
                                           CompareCase{0x2, 0x3, 0x30},  // planes 0-1 = 10b
                                           CompareCase{0xE, 0xE, 0x10},  // planes 1-3 set
                                           CompareCase{0xF8, 0xFF, 0x80}  // bits 4-7 not decoded
                                           ));

// ---- Addressing ---------------------------------------------------------------------------------

TEST_F(VgaTest, OddEvenTextModeKeepsCharactersAndAttributesInPlanes0And1) {
  // Text mode 03h: odd/even writes and reads, chain odd/even, 32 KB at B8000h, planes 0-1.
  out(0x3C2, 0x67);
  seq(2, 0x03);
  seq(4, 0x02);
  gc(5, 0x10);
  gc(6, 0x0E);
  gc(8, 0xFF);
  vga.set_plane_byte(2, 0x20, 0x77);
  const std::string text = "VGA!";
  for (std::uint32_t n = 0; n < text.size(); ++n) {
    vga.write(0xB8020 + 2 * n, static_cast<std::uint8_t>(text[n]));
    vga.write(0xB8020 + 2 * n + 1, static_cast<std::uint8_t>(0x1E + n));
  }
  for (std::uint32_t n = 0; n < text.size(); ++n) {
    const std::uint32_t offset = 0x20 + 2 * n;
    EXPECT_EQ(vga.plane_byte(0, offset), text[n]) << n;
    EXPECT_EQ(vga.plane_byte(1, offset), 0x1E + n) << n;
    EXPECT_EQ(vga.plane_byte(0, offset + 1), 0) << n;
    EXPECT_EQ(vga.plane_byte(1, offset + 1), 0) << n;
    EXPECT_EQ(vga.read(0xB8020 + 2 * n), text[n]) << n;
    EXPECT_EQ(vga.read(0xB8020 + 2 * n + 1), 0x1E + n) << n;
  }
  EXPECT_EQ(vga.plane_byte(2, 0x20), 0x77) << "the font plane is not in the map mask";
}

TEST_F(VgaTest, OddEvenPicksThePlanePairByAddressBit0) {
  out(0x3C2, 0x63);
  seq(2, 0x0F);
  seq(4, 0x02);
  gc(5, 0x10);
  gc(6, 0x06);  // A0000h 64 KB, chain odd/even
  gc(8, 0xFF);
  vga.write(WINDOW + 0x300, 0xE1);  // even: planes 0 and 2
  vga.write(WINDOW + 0x301, 0x0D);  // odd: planes 1 and 3, same offset
  EXPECT_EQ(planes_at(0x300), (Planes{0xE1, 0x0D, 0xE1, 0x0D}));
  EXPECT_EQ(planes_at(0x301), (Planes{0, 0, 0, 0}));
  vga.set_plane_byte(2, 0x300, 0x22);
  vga.set_plane_byte(3, 0x300, 0x33);
  gc(4, 0x02);  // Read Map Select bit 1 picks planes 2/3
  EXPECT_EQ(vga.read(WINDOW + 0x300), 0x22);
  EXPECT_EQ(vga.read(WINDOW + 0x301), 0x33);
  gc(4, 0x01);  // bit 0 is replaced by address bit 0
  EXPECT_EQ(vga.read(WINDOW + 0x300), 0xE1);
}

TEST_F(VgaTest, ChainFourPicksThePlaneByAddressBits0And1) {
  out(0x3C2, 0x63);
  seq(2, 0x0F);
  seq(4, 0x0E);
  gc(5, 0x40);
  gc(6, 0x05);
  gc(8, 0xFF);
  for (std::uint32_t n = 0; n < 8; ++n)
    vga.write(WINDOW + 0x40 + n, static_cast<std::uint8_t>(0xC0 + n));
  EXPECT_EQ(planes_at(0x40), (Planes{0xC0, 0xC1, 0xC2, 0xC3}));
  EXPECT_EQ(planes_at(0x44), (Planes{0xC4, 0xC5, 0xC6, 0xC7}));
  EXPECT_EQ(planes_at(0x41), (Planes{0, 0, 0, 0}));
  gc(4, 0x03);  // ignored in chain 4
  for (std::uint32_t n = 0; n < 8; ++n) EXPECT_EQ(vga.read(WINDOW + 0x40 + n), 0xC0 + n) << n;
  seq(2, 0x0B);  // plane 2 masked off
  vga.write(WINDOW + 0x46, 0x00);
  vga.write(WINDOW + 0x47, 0x00);
  EXPECT_EQ(planes_at(0x44), (Planes{0xC4, 0xC5, 0xC6, 0x00}));
}

struct WindowCase {
  std::uint8_t map;  // GC 6 bits 2-3
  std::uint32_t address;
  bool decoded;
  std::uint32_t offset;  // plane offset reached, when decoded
};

class MemoryMapTest : public VgaTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(MemoryMapTest, DecodesItsWindowOnly) {
  const WindowCase& c = GetParam();
  planar();
  gc(6, static_cast<std::uint8_t>(0x01 | (c.map << 2)));
  constexpr std::array<std::uint32_t, 4> bases = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
  set_planes(0x1FFF, {0xAB, 0xAB, 0xAB, 0xAB});
  vga.read(bases[c.map] + 0x1FFF);  // latches from another offset
  EXPECT_EQ(vga.decodes(c.address), c.decoded);
  vga.write(c.address, 0x5A);
  if (c.decoded) {
    EXPECT_EQ(planes_at(c.offset), (Planes{0x5A, 0x5A, 0x5A, 0x5A}));
    EXPECT_EQ(vga.read(c.address), 0x5A);
  } else {
    for (std::uint32_t offset = 0; offset < Vga::PLANE_SIZE; ++offset) {
      if (offset == 0x1FFF) continue;
      ASSERT_EQ(planes_at(offset), (Planes{0, 0, 0, 0})) << std::hex << offset;
    }
    EXPECT_EQ(vga.read(c.address), 0xFF);
    EXPECT_EQ(vga.latch(), 0xABABABABu);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, MemoryMapTest,
    ::testing::Values(WindowCase{0, 0xA0000, true, 0x0000}, WindowCase{0, 0xAFFFF, true, 0xFFFF},
                      WindowCase{0, 0xB0010, true, 0x0010},  // 128 KB over 64 KB planes: seen twice
                      WindowCase{0, 0xBFFFF, true, 0xFFFF}, WindowCase{0, 0x9FFFF, false, 0},
                      WindowCase{0, 0xC0000, false, 0}, WindowCase{1, 0xA0000, true, 0x0000},
                      WindowCase{1, 0xAFFFF, true, 0xFFFF}, WindowCase{1, 0xB0000, false, 0},
                      WindowCase{2, 0xAFFFF, false, 0}, WindowCase{2, 0xB0000, true, 0x0000},
                      WindowCase{2, 0xB7FFF, true, 0x7FFF}, WindowCase{2, 0xB8000, false, 0},
                      WindowCase{3, 0xB7FFF, false, 0}, WindowCase{3, 0xB8000, true, 0x0000},
                      WindowCase{3, 0xBFFFF, true, 0x7FFF}, WindowCase{3, 0xC0000, false, 0}));

TEST_F(VgaTest, MiscOutputRamEnableGatesProcessorAccess) {
  planar();
  out(0x3C2, 0x61);  // bit 1 clear
  EXPECT_FALSE(vga.decodes(WINDOW));
  vga.write(WINDOW, 0x12);
  EXPECT_EQ(vga.plane_byte(0, 0), 0);
  EXPECT_EQ(vga.read(WINDOW), 0xFF);
  out(0x3C2, 0x63);
  EXPECT_TRUE(vga.decodes(WINDOW));
}

// ---- Register files -----------------------------------------------------------------------------

struct RegisterFile {
  const char* name;
  std::uint16_t index_port, data_port;
  int count;            // registers
  int index_bits_mask;  // bits the index register keeps
};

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
  attr(0x05, 0xFF);
  attr(0x10, 0xFF);
  attr(0x11, 0xFF);
  attr(0x12, 0xFF);
  attr(0x13, 0xFF);
  attr(0x14, 0xFF);
  EXPECT_EQ(vga.attribute(0x05), 0x3F);
  EXPECT_EQ(vga.attribute(0x10), 0xEF);
  EXPECT_EQ(vga.attribute(0x11), 0xFF);
  EXPECT_EQ(vga.attribute(0x12), 0x3F);
  EXPECT_EQ(vga.attribute(0x13), 0x0F);
  EXPECT_EQ(vga.attribute(0x14), 0x0F);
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

// ---- DAC ----------------------------------------------------------------------------------------

TEST_F(VgaTest, DacWritesAdvanceTheIndexAfterBlue) {
  out(0x3C8, 0x10);
  for (std::uint8_t v : std::array<std::uint8_t, 6>{0x01, 0x02, 0x03, 0x3F, 0xFF, 0x40}) {
    out(0x3C9, v);
  }
  EXPECT_EQ(vga.dac(0x10), (Vga::Rgb{0x01, 0x02, 0x03}));
  EXPECT_EQ(vga.dac(0x11), (Vga::Rgb{0x3F, 0x3F, 0x00})) << "components keep 6 bits";
  EXPECT_EQ(in(0x3C8), 0x12);
  EXPECT_EQ(in(0x3C7), 0x00) << "write state";

  out(0x3C8, 0x20);
  out(0x3C9, 0x11);
  out(0x3C9, 0x22);
  EXPECT_EQ(vga.dac(0x20), (Vga::Rgb{})) << "stored only with the blue component";
  out(0x3C9, 0x33);
  EXPECT_EQ(vga.dac(0x20), (Vga::Rgb{0x11, 0x22, 0x33}));

  out(0x3C8, 0xFF);
  for (std::uint8_t v : std::array<std::uint8_t, 6>{0x04, 0x05, 0x06, 0x07, 0x08, 0x09}) {
    out(0x3C9, v);
  }
  EXPECT_EQ(vga.dac(0xFF), (Vga::Rgb{0x04, 0x05, 0x06}));
  EXPECT_EQ(vga.dac(0x00), (Vga::Rgb{0x07, 0x08, 0x09})) << "the index wraps";
}

TEST_F(VgaTest, DacReadsAdvanceTheIndexAfterBlue) {
  vga.set_dac(0x30, {0x0A, 0x0B, 0x0C});
  vga.set_dac(0x31, {0x1A, 0x1B, 0x1C});
  out(0x3C8, 0x30);
  out(0x3C9, 0x01);  // a write cycle left half done
  out(0x3C7, 0x30);
  EXPECT_EQ(in(0x3C7), 0x03) << "read state";
  EXPECT_EQ(in(0x3C8), 0x31);
  const std::array<std::uint8_t, 6> expected = {0x0A, 0x0B, 0x0C, 0x1A, 0x1B, 0x1C};
  for (std::uint8_t v : expected) EXPECT_EQ(in(0x3C9), v);
  EXPECT_EQ(in(0x3C8), 0x33);
  EXPECT_EQ(vga.dac(0x30), (Vga::Rgb{0x0A, 0x0B, 0x0C}));
}

TEST_F(VgaTest, PelMaskAndSetDacKeepTheirBits) {
  EXPECT_EQ(in(0x3C6), 0xFF);
  out(0x3C6, 0x0F);
  EXPECT_EQ(vga.dac_mask(), 0x0F);
  EXPECT_EQ(in(0x3C6), 0x0F);
  vga.set_dac(7, {0xFF, 0x41, 0x80});
  EXPECT_EQ(vga.dac(7), (Vga::Rgb{0x3F, 0x01, 0x00}));
}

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

// ---- Picture ------------------------------------------------------------------------------------

// The 8-bit intensity of a 6-bit DAC component.
std::uint32_t intensity(std::uint32_t v) { return (v << 2) | (v >> 4); }
std::uint32_t rgb_of(const Vga::Rgb& c) {
  return (intensity(c.red) << 16) | (intensity(c.green) << 8) | intensity(c.blue);
}
// A DAC where every entry has a different colour.
void fill_dac(Vga& vga) {
  for (int i = 0; i < 256; ++i) {
    vga.set_dac(static_cast<std::uint8_t>(i),
                {static_cast<std::uint8_t>(i & 0x3F), static_cast<std::uint8_t>((i * 7) >> 2),
                 static_cast<std::uint8_t>(63 - (i >> 2))});
  }
}

struct SizeCase {
  const char* name;
  std::uint8_t cr01, cr07, cr09, cr12, cr17, clocking, mode_control;
  int width, height;
};

class FrameSizeTest : public VgaTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FrameSizeTest, FollowsTheCrtController) {
  const SizeCase& c = GetParam();
  vga.set_crtc(0x01, c.cr01);
  vga.set_crtc(0x07, c.cr07);
  vga.set_crtc(0x09, c.cr09);
  vga.set_crtc(0x12, c.cr12);
  vga.set_crtc(0x17, c.cr17);
  vga.set_sequencer(1, c.clocking);
  vga.set_attribute(0x10, c.mode_control);
  pc::Frame frame;
  vga.render(frame);
  EXPECT_EQ(frame.width, c.width);
  EXPECT_EQ(frame.height, c.height);
  EXPECT_EQ(frame.pixels.size(), static_cast<std::size_t>(c.width * c.height));
}

// Width: (CRTC 01h + 1) characters of 8 or 9 dots, 256-colour pixels two dots wide. Height:
// vertical display end (CRTC 12h, bit 8 in 07h bit 1, bit 9 in 07h bit 6) + 1 scan lines, shown
// once per double scan and, in graphics modes without address substitution, once per
// character row.
INSTANTIATE_TEST_SUITE_P(
    Modes, FrameSizeTest,
    ::testing::Values(SizeCase{"mode_12h", 0x4F, 0x3E, 0x40, 0xDF, 0xE3, 0x01, 0x01, 640, 480},
                      SizeCase{"mode_13h", 0x4F, 0x1F, 0x41, 0x8F, 0xA3, 0x01, 0x41, 320, 200},
                      SizeCase{"text_8x14", 0x4F, 0x1F, 0x4D, 0x5D, 0xA3, 0x01, 0x00, 640, 350},
                      SizeCase{"text_9x16", 0x4F, 0x1F, 0x4F, 0x8F, 0xA3, 0x00, 0x0C, 720, 400},
                      SizeCase{"double_scan", 0x27, 0x1F, 0x80, 0x8F, 0xE3, 0x09, 0x01, 320, 200},
                      SizeCase{"cga_interleave", 0x4F, 0x1F, 0xC1, 0x8F, 0xC2, 0x01, 0x01, 640,
                               200},
                      SizeCase{"clamped", 0xFF, 0x42, 0x00, 0xFF, 0xE3, 0x01, 0x01, 800, 600}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A 16 x 4 planar picture: 2 characters per line, a line of 4 bytes in memory, starting at
// offset 10h. Pixel (x, y) of memory has colour (x + 3y) mod 16.
constexpr std::uint8_t SMALL_WIDTH = 16, SMALL_HEIGHT = 4, LINE_BYTES = 4;
constexpr std::uint8_t SMALL_START = 0x10;

unsigned pattern(unsigned x, unsigned y) { return (x + 3 * y) & 15; }

struct PaletteCase {
  const char* name;
  unsigned palette_step, palette_base;  // palette register i = (base + step * i) mod 64
  std::uint8_t plane_enable, mode_control, colour_select, pel_mask, panning;
};

class PlanarPictureTest : public VgaTest, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(PlanarPictureTest, GoesThroughPaletteColourSelectPelMaskAndDac) {
  const PaletteCase& c = GetParam();
  out(0x3C2, 0x63);
  seq(1, 0x01);
  crtc(0x01, SMALL_WIDTH / 8 - 1);
  crtc(0x07, 0x00);
  crtc(0x09, 0x00);
  crtc(0x12, SMALL_HEIGHT - 1);
  crtc(0x13, LINE_BYTES / 2);
  crtc(0x0C, 0x00);
  crtc(0x0D, SMALL_START);
  crtc(0x17, 0xE3);
  crtc(0x18, 0xFF);
  std::array<std::uint8_t, 16> palette{};
  for (std::uint8_t i = 0; i < 16; ++i) {
    palette[i] = static_cast<std::uint8_t>((c.palette_base + c.palette_step * i) & 0x3F);
    attr(i, palette[i]);
  }
  attr(0x10, c.mode_control);
  attr(0x12, c.plane_enable);
  attr(0x13, c.panning);
  attr(0x14, c.colour_select);
  out(0x3C6, c.pel_mask);
  fill_dac(vga);
  for (unsigned y = 0; y < SMALL_HEIGHT; ++y) {
    for (unsigned x = 0; x < LINE_BYTES * 8u; ++x) {
      const std::uint32_t offset = SMALL_START + y * LINE_BYTES + x / 8;
      for (unsigned p = 0; p < 4; ++p) {
        const unsigned bit = (pattern(x, y) >> p) & 1;
        const unsigned old = vga.plane_byte(static_cast<int>(p), offset);
        vga.set_plane_byte(static_cast<int>(p), offset,
                           static_cast<std::uint8_t>(old | (bit << (7 - x % 8))));
      }
    }
  }

  pc::Frame frame;
  vga.render(frame);
  ASSERT_EQ(frame.width, SMALL_WIDTH);
  ASSERT_EQ(frame.height, SMALL_HEIGHT);
  for (unsigned y = 0; y < SMALL_HEIGHT; ++y) {
    for (unsigned x = 0; x < SMALL_WIDTH; ++x) {
      const unsigned colour = pattern(x + c.panning, y) & c.plane_enable;
      unsigned index = palette[colour];
      if (c.mode_control & 0x80) index = (index & 0x0F) | ((c.colour_select & 0x03) << 4);
      index |= (c.colour_select & 0x0C) << 4;
      index &= c.pel_mask;
      ASSERT_EQ(frame.pixels[y * SMALL_WIDTH + x],
                rgb_of(vga.dac(static_cast<std::uint8_t>(index))))
          << "x " << x << " y " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, PlanarPictureTest,
    ::testing::Values(PaletteCase{"identity", 1, 0, 0x0F, 0x01, 0x00, 0xFF, 0},
                      PaletteCase{"scrambled", 5, 3, 0x0F, 0x01, 0x00, 0xFF, 0},
                      PaletteCase{"colour_select_7_6", 5, 3, 0x0F, 0x01, 0x0C, 0xFF, 0},
                      PaletteCase{"colour_select_5_4", 63, 0x3F, 0x0F, 0x81, 0x0B, 0xFF, 0},
                      PaletteCase{"plane_enable", 1, 0x20, 0x05, 0x01, 0x00, 0xFF, 0},
                      PaletteCase{"pel_mask", 7, 1, 0x0F, 0x01, 0x0C, 0x1E, 0},
                      PaletteCase{"panning", 1, 0, 0x0F, 0x01, 0x00, 0xFF, 5}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(VgaTest, LineCompareSplitsTheScreenAndStopsPanningBelow) {
  // 16 x 8 planar picture from offset 100h, panned by 3; after scan line 3 the display restarts
  // at offset 0 without panning (attribute 10h bit 5).
  out(0x3C2, 0x63);
  seq(1, 0x01);
  crtc(0x01, 1);
  crtc(0x07, 0x00);
  crtc(0x09, 0x00);
  crtc(0x0C, 0x01);
  crtc(0x0D, 0x00);
  crtc(0x12, 7);
  crtc(0x13, 2);
  crtc(0x17, 0xE3);
  crtc(0x18, 3);
  for (std::uint8_t i = 0; i < 16; ++i) attr(i, i);
  attr(0x10, 0x21);
  attr(0x12, 0x0F);
  attr(0x13, 3);
  fill_dac(vga);
  const auto top = [](unsigned x, unsigned y) { return (x + y) & 15u; };
  const auto bottom = [](unsigned x, unsigned y) { return (2 * x + 5 * y + 1) & 15u; };
  for (unsigned y = 0; y < 4; ++y) {
    for (unsigned x = 0; x < 32; ++x) {
      for (unsigned p = 0; p < 4; ++p) {
        const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
        for (const auto& [offset, colour] : {std::pair{0x100 + y * 4 + x / 8, top(x, y)},
                                             std::pair{y * 4 + x / 8, bottom(x, y)}}) {
          const unsigned old = vga.plane_byte(static_cast<int>(p), offset);
          if ((colour >> p) & 1) {
            vga.set_plane_byte(static_cast<int>(p), offset, static_cast<std::uint8_t>(old | bit));
          }
        }
      }
    }
  }
  pc::Frame frame;
  vga.render(frame);
  ASSERT_EQ(frame.width, 16);
  ASSERT_EQ(frame.height, 8);
  for (unsigned y = 0; y < 8; ++y) {
    for (unsigned x = 0; x < 16; ++x) {
      const unsigned colour = y <= 3 ? top(x + 3, y) : bottom(x, y - 4);
      ASSERT_EQ(frame.pixels[y * 16 + x], rgb_of(vga.dac(static_cast<std::uint8_t>(colour))))
          << "x " << x << " y " << y;
    }
  }
}

TEST_F(VgaTest, CgaShiftModeShowsTwoBitPixelsFromInterleavedLines) {
  // A 16 x 4 picture laid out as in mode 04h: odd/even memory at B8000h, even lines in the first
  // 8 KB and odd lines in the second (CRTC 17h bit 0 clear), 2 bits a pixel, leftmost in bits
  // 7-6 of the processor byte.
  out(0x3C2, 0x63);
  seq(1, 0x01);
  seq(2, 0x03);
  seq(4, 0x02);
  gc(5, 0x30);
  gc(6, 0x0F);
  gc(8, 0xFF);
  crtc(0x01, 1);
  crtc(0x09, 0x01);
  crtc(0x12, 3);
  crtc(0x13, 1);  // 4 bytes a line
  crtc(0x17, 0xA2);
  crtc(0x18, 0xFF);
  for (std::uint8_t i = 0; i < 16; ++i) attr(i, i);
  attr(0x10, 0x01);
  attr(0x12, 0x0F);
  fill_dac(vga);
  const auto byte_of = [](unsigned y, unsigned k) {
    return static_cast<std::uint8_t>(0x1B * (4 * y + k) + 0x5C);
  };
  for (unsigned y = 0; y < 4; ++y) {
    for (unsigned k = 0; k < 4; ++k) {
      vga.write(0xB8000 + 0x2000 * (y & 1) + 4 * (y >> 1) + k, byte_of(y, k));
    }
  }
  pc::Frame frame;
  vga.render(frame);
  ASSERT_EQ(frame.width, 16);
  ASSERT_EQ(frame.height, 4);
  for (unsigned y = 0; y < 4; ++y) {
    for (unsigned x = 0; x < 16; ++x) {
      const unsigned colour = (byte_of(y, x / 4) >> (6 - 2 * (x % 4))) & 3u;
      ASSERT_EQ(frame.pixels[y * 16 + x], rgb_of(vga.dac(static_cast<std::uint8_t>(colour))))
          << "x " << x << " y " << y;
    }
  }
}

TEST_F(VgaTest, ChainFourPictureShowsBytesWrittenAtA0000) {
  // A 16 x 2 256-colour picture written by the processor as in mode 13h.
  out(0x3C2, 0x63);
  seq(1, 0x01);
  seq(2, 0x0F);
  seq(4, 0x0E);
  gc(5, 0x40);
  gc(6, 0x05);
  gc(8, 0xFF);
  crtc(0x01, 3);     // 4 characters of 8 dots, 2 dots a pixel
  crtc(0x09, 0x01);  // two scan lines a row
  crtc(0x12, 3);
  crtc(0x13, 2);  // 16 bytes a row
  crtc(0x14, 0x40);
  crtc(0x17, 0xA3);
  crtc(0x18, 0xFF);
  for (int i = 0; i < 16; ++i) attr(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i));
  attr(0x10, 0x41);
  attr(0x12, 0x0F);
  fill_dac(vga);
  for (std::uint32_t n = 0; n < 32; ++n)
    vga.write(WINDOW + n, static_cast<std::uint8_t>(0x9D * n + 7));

  pc::Frame frame;
  vga.render(frame);
  ASSERT_EQ(frame.width, 16);
  ASSERT_EQ(frame.height, 2);
  for (std::uint32_t n = 0; n < 32; ++n) {
    EXPECT_EQ(frame.pixels[n], rgb_of(vga.dac(static_cast<std::uint8_t>(0x9D * n + 7)))) << n;
  }
}

struct TextCase {
  const char* name;
  std::uint8_t clocking;      // Sequencer 1: bit 0 for 8-dot characters
  std::uint8_t mode_control;  // attribute 10h: bit 2 line graphics, bit 3 blink
};

class TextPictureTest : public VgaTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextPictureTest, DrawsGlyphsFromPlane2InAttributeColours) {
  // 2 x 2 characters of 2 scan lines, written by the processor at B8000h as in mode 03h.
  const TextCase& c = GetParam();
  const unsigned dots = (c.clocking & 1) ? 8 : 9;
  out(0x3C2, 0x67);
  seq(1, c.clocking);
  seq(2, 0x03);
  seq(3, 0x00);
  seq(4, 0x02);
  gc(5, 0x10);
  gc(6, 0x0E);
  gc(8, 0xFF);
  crtc(0x01, 1);
  crtc(0x09, 0x01);
  crtc(0x0A, 0x20);  // no cursor
  crtc(0x12, 3);
  crtc(0x13, 1);
  crtc(0x14, 0x1F);
  crtc(0x17, 0xA3);
  crtc(0x18, 0xFF);
  for (int i = 0; i < 16; ++i) attr(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i));
  attr(0x10, c.mode_control);
  attr(0x12, 0x0F);
  attr(0x13, dots == 9 ? 0x08 : 0x00);  // no panning (0 pans 9-dot characters by one dot)
  fill_dac(vga);
  const std::array<std::uint8_t, 4> characters = {0x41, 0xC4, 0xDB, 0x07};
  const std::array<std::uint8_t, 4> attributes = {0x1E, 0x9C, 0x70, 0xF1};
  const std::array<std::array<std::uint8_t, 2>, 4> glyphs = {
      {{0x81, 0x7E}, {0x0F, 0xF1}, {0xFF, 0xFF}, {0x3C, 0x00}}};
  for (unsigned n = 0; n < 4; ++n) {
    vga.write(0xB8000 + 2 * n, characters[n]);
    vga.write(0xB8000 + 2 * n + 1, attributes[n]);
    for (unsigned row = 0; row < 2; ++row) {
      vga.set_plane_byte(2, characters[n] * 32u + row, glyphs[n][row]);
    }
  }

  pc::Frame frame;
  vga.render(frame);
  ASSERT_EQ(frame.width, static_cast<int>(2 * dots));
  ASSERT_EQ(frame.height, 4);
  const bool blink = c.mode_control & 0x08;
  const bool line_graphics = c.mode_control & 0x04;
  for (unsigned y = 0; y < 4; ++y) {
    for (unsigned x = 0; x < 2 * dots; ++x) {
      const unsigned n = (y / 2) * 2 + x / dots;
      const unsigned dot = x % dots;
      const unsigned glyph = glyphs[n][y % 2];
      bool on = dot < 8 ? (glyph >> (7 - dot)) & 1 : false;
      if (dot == 8 && line_graphics && characters[n] >= 0xC0 && characters[n] <= 0xDF) {
        on = glyph & 1;
      }
      const unsigned foreground = attributes[n] & 0x0Fu;
      const unsigned background = (attributes[n] >> 4) & (blink ? 0x07u : 0x0Fu);
      ASSERT_EQ(frame.pixels[y * 2 * dots + x],
                rgb_of(vga.dac(static_cast<std::uint8_t>(on ? foreground : background))))
          << "x " << x << " y " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Attributes, TextPictureTest,
                         ::testing::Values(TextCase{"bright_background", 0x01, 0x00},
                                           TextCase{"blink", 0x01, 0x08},
                                           TextCase{"nine_dots", 0x00, 0x00},
                                           TextCase{"nine_dots_line_graphics", 0x00, 0x04}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(VgaTest, TextCursorFillsItsScanLinesInTheForeground) {
  out(0x3C2, 0x67);
  seq(1, 0x01);
  crtc(0x01, 1);
  crtc(0x09, 0x03);  // 4 scan lines a character
  crtc(0x0A, 0x02);  // cursor lines 2-3
  crtc(0x0B, 0x03);
  crtc(0x0E, 0x00);
  crtc(0x0F, 0x01);  // at the second character
  crtc(0x12, 3);
  crtc(0x13, 1);
  crtc(0x14, 0x1F);
  crtc(0x17, 0xA3);
  crtc(0x18, 0xFF);
  for (int i = 0; i < 16; ++i) attr(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i));
  attr(0x12, 0x0F);
  fill_dac(vga);
  for (std::uint32_t n = 0; n < 2; ++n) {
    vga.set_plane_byte(0, 2 * n, 0x20);  // blank glyph
    vga.set_plane_byte(1, 2 * n, 0x4A);
  }
  pc::Frame frame;
  vga.render(frame);
  ASSERT_EQ(frame.width, 16);
  ASSERT_EQ(frame.height, 4);
  for (unsigned y = 0; y < 4; ++y) {
    for (unsigned x = 0; x < 16; ++x) {
      const bool cursor = x >= 8 && y >= 2;
      EXPECT_EQ(frame.pixels[y * 16 + x], rgb_of(vga.dac(cursor ? 0x0A : 0x04)))
          << "x " << x << " y " << y;
    }
  }
}

struct BlankCase {
  const char* name;
  std::uint8_t clocking, cr17;
  bool palette_address_source;
  bool overscan;  // else black
};

class BlankScreenTest : public VgaTest, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(BlankScreenTest, ShowsNoPicture) {
  const BlankCase& c = GetParam();
  vga.set_crtc(0x01, 0x4F);
  vga.set_crtc(0x07, 0x3E);
  vga.set_crtc(0x12, 0xDF);
  vga.set_crtc(0x17, c.cr17);
  vga.set_sequencer(1, c.clocking);
  vga.set_attribute(0x10, 0x01);
  vga.set_attribute(0x11, 0x2A);
  vga.set_attribute(0x12, 0x0F);
  vga.set_attribute(0x05, 0x05);
  fill_dac(vga);
  for (std::uint32_t offset = 0; offset < 80 * 480; ++offset) {
    vga.set_plane_byte(0, offset, 0xFF);
    vga.set_plane_byte(2, offset, 0xFF);
  }
  reset_flip_flop();
  out(0x3C0, c.palette_address_source ? 0x20 : 0x00);
  pc::Frame frame;
  vga.render(frame);
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  const std::uint32_t expected = c.overscan ? rgb_of(vga.dac(0x2A)) : 0;
  for (std::uint32_t pixel : frame.pixels) ASSERT_EQ(pixel, expected);
}

INSTANTIATE_TEST_SUITE_P(Conditions, BlankScreenTest,
                         ::testing::Values(BlankCase{"palette_loading", 0x01, 0xE3, false, true},
                                           BlankCase{"screen_off", 0x21, 0xE3, true, false},
                                           BlankCase{"crtc_reset", 0x01, 0x63, true, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(VgaTest, RenderReusesAndResizesTheFrame) {
  pc::Frame frame{7, 7, std::vector<std::uint32_t>(49, 0x123456)};
  vga.set_crtc(0x01, 0x4F);
  vga.set_crtc(0x07, 0x3E);
  vga.set_crtc(0x12, 0xDF);
  vga.set_crtc(0x17, 0xE3);
  vga.set_attribute(0x10, 0x01);
  vga.set_sequencer(1, 0x01);
  vga.render(frame);
  EXPECT_EQ(frame.pixels.size(), 640u * 480u);
  vga.set_crtc(0x12, 0x5D);
  vga.set_crtc(0x07, 0x1F);
  vga.render(frame);
  EXPECT_EQ(frame.height, 350);
  EXPECT_EQ(frame.pixels.size(), 640u * 350u);
}

}  // namespace
