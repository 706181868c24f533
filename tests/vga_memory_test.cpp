// The VGA adapter's memory path: the four write modes with rotation, set/reset, the logical
// functions and the masks; reads and the latches; odd/even, chain 4 and the memory maps of the
// processor window. Expected bytes are worked out per plane and per bit from the register rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "pc/vga/vga.hpp"
#include "support/print.hpp"
#include "support/vga_fixture.hpp"

namespace {

using pc::Vga;
using test::hex;
using test::Planes;
using test::VgaTest;
using test::WINDOW;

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

void PrintTo(const WriteCase& c, std::ostream* out) {
  *out << "write mode " << c.mode << ", CPU byte " << hex(c.cpu) << ", rotate " << int{c.rotate}
       << ", function " << int{c.function} << ", set/reset " << hex(c.set_reset)
       << ", enable set/reset " << hex(c.enable_set_reset) << ", bit mask " << hex(c.bit_mask)
       << ", map mask " << hex(c.map_mask) << ": planes " << hex(c.expected[0]) << " "
       << hex(c.expected[1]) << " " << hex(c.expected[2]) << " " << hex(c.expected[3]);
}

// Latches (loaded from offset 100h) and the destination's bytes (offset 200h) before the write.
constexpr Planes LATCHED = {0x0F, 0x33, 0x55, 0xF0};
constexpr Planes DESTINATION = {0x11, 0x22, 0x44, 0x88};

class WriteModeTest : public VgaTest, public ::testing::WithParamInterface<WriteCase> {};

// The registers are programmed in either order, from power-on: a write's effect depends on what
// the registers hold, never on the order they were written in (GC 1 before GC 0 included).
TEST_P(WriteModeTest, CombinesCpuByteSetResetLatchesAndMasks) {
  const WriteCase& c = GetParam();
  const std::array<std::function<void()>, 6> registers = {
      [&] { gc(0, c.set_reset); },
      [&] { gc(1, c.enable_set_reset); },
      [&] { gc(3, static_cast<std::uint8_t>(c.rotate | (c.function << 3))); },
      [&] { gc(5, static_cast<std::uint8_t>(c.mode)); },
      [&] { gc(8, c.bit_mask); },
      [&] { seq(2, c.map_mask); },
  };
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "Map Mask first, GC 0 last" : "GC 0 first, Map Mask last");
    vga.reset();
    planar();
    set_planes(0x100, LATCHED);
    set_planes(0x200, DESTINATION);
    vga.read(WINDOW + 0x100);
    if (reversed) {
      std::for_each(registers.rbegin(), registers.rend(), [](const auto& set) { set(); });
    } else {
      std::for_each(registers.begin(), registers.end(), [](const auto& set) { set(); });
    }

    vga.write(WINDOW + 0x200, c.cpu);

    EXPECT_EQ(planes_at(0x200), c.expected);
    EXPECT_EQ(planes_at(0x100), LATCHED);
    EXPECT_EQ(vga.latch(), word_of(LATCHED)) << "a write does not load the latches";
  }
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
        // Mode 0: a Set/Reset colour that Enable Set/Reset leaves off, alone and with a function.
        WriteCase{0, 0x00, 0, 0, 0xF, 0x0, 0xFF, 0xF, {0x00, 0x00, 0x00, 0x00}},
        WriteCase{0, 0x5A, 0, 3, 0xF, 0x0, 0xFF, 0xF, {0x55, 0x69, 0x0F, 0xAA}},
        WriteCase{0, 0xC3, 0, 2, 0x6, 0x9, 0xFF, 0xF, {0x0F, 0xF3, 0xD7, 0xF0}},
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

void PrintTo(const ReadMapCase& c, std::ostream* out) {
  *out << "read map " << hex(c.read_map) << ": " << hex(c.expected);
}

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

void PrintTo(const CompareCase& c, std::ostream* out) {
  *out << "colour compare " << hex(c.compare) << ", don't care " << hex(c.care) << ": "
       << hex(c.expected);
}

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

void PrintTo(const WindowCase& c, std::ostream* out) {
  *out << "memory map " << int{c.map} << ", address " << hex(c.address, 5) << ": "
       << (c.decoded ? "offset " + hex(c.offset, 4) : std::string("not decoded"));
}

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

}  // namespace
