// The palette operations on the modelled PC: the 17 attribute registers through the BIOS and the
// transfer buffer, and the screen colours they select through the DAC.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "pc/vga/vga.hpp"
#include "support/machine_fixture.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;

// The EGA colour of a 6-bit palette value rgbRGB as the default DAC shows it, in 8-bit RGB:
// primary bits weigh AAh, secondary bits 55h.
std::uint32_t ega_rgb(std::uint8_t value) {
  auto component = [&](int primary, int secondary) {
    return ((value >> primary) & 1) * 0xAAu + ((value >> secondary) & 1) * 0x55u;
  };
  return component(2, 5) << 16 | component(1, 4) << 8 | component(0, 3);
}

std::uint32_t shown_colour(pc::Pc& machine, int x, int y) {
  pc::Frame frame;
  machine.vga().render(frame);
  return frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
}

class Palette : public test::MachineTest {
 protected:
  Palette() { INIT_VGA(); }
  std::uint8_t* transfer_buffer() { return machine().ram() + pc::Pc::TRANSFER_BUFFER_ADDRESS; }
};

TEST_F(Palette, GetPaletteAfterInitVgaIsTheDefaultPalette) {
  const std::uint8_t expected[17] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                     0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
  EXPECT_EQ(std::memcmp(GET_PALETTE().values.data(), expected, 17), 0);
  EXPECT_EQ(std::memcmp(DEFAULT_PALETTE.values.data(), expected, 17), 0);
}

TEST_F(Palette, DefaultPaletteShowsTheSixteenStandardColours) {
  // Brown is 14h (AA5500), not 06h; the bright colours are 38h-3Fh.
  const std::uint32_t standard[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int colour = 0; colour < 16; ++colour) {
    set_pixel(colour, 0, colour);
    EXPECT_EQ(shown_colour(machine(), colour, 0), standard[colour]) << "colour " << colour;
  }
}

TEST_F(Palette, SetPaletteTakesEffectOnTheScreen) {
  set_pixel(10, 10, 1);
  PALETTE palette = DEFAULT_PALETTE;
  SET_PALETTE_ENTRY(palette, COLOR::BLUE, 0x24);
  EXPECT_EQ(shown_colour(machine(), 10, 10), ega_rgb(0x01));  // not until SET_PALETTE

  start_trace();
  SET_PALETTE(palette);
  ASSERT_EQ(traced().size(), 2u);
  EXPECT_EQ(traced()[0], "copyout 8A2C5 11");
  EXPECT_EQ(traced()[1].substr(0, 65),
            "int 10 AX=1002 BX=0000 CX=0000 DX=0005 BP=0000 ES=8A2C -> AX=1002");
  EXPECT_EQ(machine().vga().attribute(1), 0x24);
  EXPECT_EQ(shown_colour(machine(), 10, 10), ega_rgb(0x24));
  EXPECT_EQ(GET_PALETTE(), palette);
}

TEST_F(Palette, OnlyTheFirstSeventeenBytesOfTheTransferBufferAreUsed) {
  std::memset(transfer_buffer(), 0xEE, 32);
  PALETTE palette;
  for (std::uint8_t i = 0; i < 17; ++i) palette.values[i] = static_cast<std::uint8_t>(i + 0x20);
  SET_PALETTE(palette);
  EXPECT_EQ(std::memcmp(transfer_buffer(), palette.values.data(), 17), 0);
  for (int i = 17; i < 32; ++i) EXPECT_EQ(transfer_buffer()[i], 0xEE) << "byte " << i;
  EXPECT_EQ(machine().vga().attribute(0x11), 0x30);  // BORDER is the overscan register
}

TEST_F(Palette, GetPaletteReadsTheRegistersThroughTheTransferBuffer) {
  start_trace();
  const PALETTE palette = GET_PALETTE();
  ASSERT_EQ(traced().size(), 2u);
  EXPECT_EQ(traced()[0].substr(0, 54), "int 10 AX=1009 BX=0000 CX=0000 DX=0005 BP=0000 ES=8A2C");
  EXPECT_EQ(traced()[1], "copyin 8A2C5 11");
  EXPECT_EQ(std::memcmp(transfer_buffer(), palette.values.data(), 17), 0);
}

TEST_F(Palette, EntriesChangeOnlyTheirOwnByte) {
  PALETTE palette = DEFAULT_PALETTE;
  SET_PALETTE_ENTRY(palette, COLOR::BORDER, 0x3F);
  EXPECT_EQ(GET_PALETTE_ENTRY(palette, COLOR::BORDER), 0x3F);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(palette.values[i], DEFAULT_PALETTE.values[i]);
  EXPECT_EQ(machine().vga().attribute(0x11), 0x00);  // the screen is not touched
  EXPECT_EQ(GET_PALETTE_ENTRY(DEFAULT_PALETTE, COLOR::BROWN), 0x14);
}

TEST_F(Palette, EntriesOfACodeBeyondBorderAreRefused) {
  // A PALETTE has 17 entries; a COLOR made from a larger code names none of them.
  struct Guarded {
    PALETTE palette = DEFAULT_PALETTE;
    std::uint8_t after[256] = {};
  } guarded;
  for (const unsigned code : {17u, 18u, 0x80u, 0xFFu}) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    const auto colour = static_cast<COLOR>(code);
    EXPECT_THROW(SET_PALETTE_ENTRY(guarded.palette, colour, 0x2A), std::out_of_range);
    EXPECT_THROW(GET_PALETTE_ENTRY(guarded.palette, colour), std::out_of_range);
  }
  EXPECT_EQ(guarded.palette, DEFAULT_PALETTE);
  for (const std::uint8_t byte : guarded.after) EXPECT_EQ(byte, 0);
  // Out of VGA mode the mode check still comes first.
  CLOSE_VGA();
  EXPECT_THROW(SET_PALETTE_ENTRY(guarded.palette, static_cast<COLOR>(17), 0x2A), NOT_IN_VGA_ERROR);
}

class PaletteWithSmallTransferBuffer : public test::MachineTest {
 protected:
  PaletteWithSmallTransferBuffer() : MachineTest(pc::MachineConfig{.transfer_buffer_size = 16}) {}
};

TEST_F(PaletteWithSmallTransferBuffer, StorageErrorComesAfterTheVgaModeCheck) {
  start_trace();
  EXPECT_THROW(GET_PALETTE(), NOT_IN_VGA_ERROR);
  EXPECT_THROW(INIT_VGA(), STORAGE_ERROR);
  start_trace();
  std::memset(machine().ram() + pc::Pc::TRANSFER_BUFFER_ADDRESS, 0xEE, 16);
  EXPECT_THROW(GET_PALETTE(), STORAGE_ERROR);
  EXPECT_THROW(SET_PALETTE(DEFAULT_PALETTE), STORAGE_ERROR);
  EXPECT_TRUE(traced().empty());
  EXPECT_EQ(machine().ram()[pc::Pc::TRANSFER_BUFFER_ADDRESS], 0xEE);
}

}  // namespace
