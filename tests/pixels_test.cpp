// Pixels and screen clearing on the modelled PC: the exact register and memory traffic of
// PUT_PIXEL, GET_PIXEL and CLEAR_SCREEN, what changes on the screen, and the errors with the
// register state they leave behind.
//
// Expected addresses and masks are the adapter's layout (byte A0000h + 80 y + x / 8, bit 80h >> x
// mod 8) and the bytes of pixel (13, 2) worked out by hand; expected screens are copies of the
// planes painted pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/machine_fixture.hpp"
#include "support/screen.hpp"
#include "support/traffic.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;
using test::MAX_INT32;
using test::MIN_INT32;
using test::same_screen;
using test::same_traffic;
using test::Screen;
using test::Traffic;

class PixelsTest : public test::VgaModeTest {};

// ---- PUT_PIXEL ----------------------------------------------------------------------------------

TEST_F(PixelsTest, PutPixelSetsOnePixelUnderItsOwnBitMask) {
  struct Case {
    std::int32_t x, y;
    std::uint32_t address;
    unsigned mask;
  };
  const Case cases[] = {
      {13, 2, 0xA00A1, 0x04},     // byte A00A1h, bit 2
      {0, 0, 0xA0000, 0x80},      // first pixel: bit 7 of the first byte
      {639, 479, 0xA95FF, 0x01},  // last pixel: bit 0 of the last byte
      {7, 0, 0xA0000, 0x01},     {8, 1, 0xA0051, 0x80}, {300, 200, 0xA3EA5, 0x08},
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    for (const COLOR colour : {COLOR::LIGHT_MAGENTA, COLOR::BLUE}) {
      SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") " << colour);
      // The neighbours in the byte have random colours, which must survive.
      scramble(seed++);
      Screen expected = screen();
      expected.paint(c.x, c.y, colour);

      start_trace();
      PUT_PIXEL(c.x, c.y, colour);
      EXPECT_TRUE(same_traffic(traced(), Traffic{}
                                             .gc(0, static_cast<unsigned>(colour))
                                             .gc(1, 0xFF)
                                             .gc(8, c.mask)
                                             .byte(c.address)
                                             .gc(1, 0x00)));
      EXPECT_TRUE(same_screen(screen(), expected));
      EXPECT_EQ(gc_register(0), static_cast<unsigned>(colour));
      EXPECT_EQ(gc_register(8), c.mask);
      EXPECT_EQ(gc_register(1), 0x00);
    }
  }
}

TEST_F(PixelsTest, EveryColourReadsBackAndBorderDrawsBlack) {
  scramble(7);
  for (unsigned code = 0; code <= 16; ++code) {
    const auto colour = static_cast<COLOR>(code);
    const std::int32_t x = 100 + static_cast<std::int32_t>(code) * 3;
    const std::int32_t y = 50 + static_cast<std::int32_t>(code);
    set_pixel(x, y, code == 16 ? 15 : static_cast<int>(15 - code));  // a different colour first
    PUT_PIXEL(x, y, colour);
    const unsigned shown = code == 16 ? 0 : code;
    EXPECT_EQ(pixel(x, y), static_cast<int>(shown)) << colour;
    EXPECT_EQ(GET_PIXEL(x, y), static_cast<COLOR>(shown)) << colour;
  }
}

TEST_F(PixelsTest, PutPixelOffTheScreenRaisesWithGc1LeftOn) {
  const std::int32_t points[][2] = {
      {640, 0},
      {0, 480},
      {-1, 5},
      {5, -1},
      {MAX_INT32, 0},
      {0, MAX_INT32},
      {MIN_INT32, 0},
      {0, MIN_INT32},
      {MIN_INT32, MIN_INT32},
      {MAX_INT32, MAX_INT32},
      {-8, -80},
      {1000, 1000},
  };
  scramble(3);
  const Screen before = screen();
  for (const auto& point : points) {
    SCOPED_TRACE(testing::Message() << "(" << point[0] << ", " << point[1] << ")");
    machine().vga().set_graphics(8, 0x5A);  // GC 8 must not be written
    start_trace();
    EXPECT_THROW(PUT_PIXEL(point[0], point[1], COLOR::YELLOW), OUTSIDE_SCREEN_ERROR);
    EXPECT_TRUE(same_traffic(traced(), Traffic{}.gc(0, 0x0E).gc(1, 0xFF)));
    EXPECT_TRUE(same_screen(screen(), before));
    EXPECT_EQ(gc_register(1), 0x0F);  // FFh as the adapter keeps it: bits 0-3
    EXPECT_EQ(gc_register(8), 0x5A);
  }
  // The next one-colour operation finds GC 1 on and puts it back to 0 at its end.
  PUT_PIXEL(1, 1, COLOR::GREEN);
  EXPECT_EQ(gc_register(1), 0x00);
  EXPECT_EQ(pixel(1, 1), 2);
}

// ---- GET_PIXEL ----------------------------------------------------------------------------------

TEST_F(PixelsTest, GetPixelReadsPlanesThreeToZero) {
  // Pixel (13, 2): byte A00A1h is 04h, 00h, FFh, 0Ch in planes 3, 2, 1, 0; mask 04h gives
  // the bits 1, 0, 1, 1.
  const std::uint8_t planes[4] = {0x0C, 0xFF, 0x00, 0x04};
  for (int plane = 0; plane < 4; ++plane)
    machine().vga().set_plane_byte(plane, 0xA1, planes[plane]);

  start_trace();
  EXPECT_EQ(GET_PIXEL(13, 2), COLOR::LIGHT_CYAN);
  EXPECT_TRUE(same_traffic(traced(), Traffic{}
                                         .gc(8, 0xFF)
                                         .gc(4, 3)
                                         .read(0xA00A1, 0x04)
                                         .gc(4, 2)
                                         .read(0xA00A1, 0x00)
                                         .gc(4, 1)
                                         .read(0xA00A1, 0xFF)
                                         .gc(4, 0)
                                         .read(0xA00A1, 0x0C)));
  EXPECT_EQ(gc_register(8), 0xFF);
  EXPECT_EQ(gc_register(4), 0x00);

  // Its neighbours in the same byte, each from its own bit of the four bytes.
  const COLOR neighbours[8] = {COLOR::GREEN, COLOR::GREEN,      COLOR::GREEN, COLOR::GREEN,
                               COLOR::CYAN,  COLOR::LIGHT_CYAN, COLOR::GREEN, COLOR::GREEN};
  for (int x = 8; x < 16; ++x) EXPECT_EQ(GET_PIXEL(x, 2), neighbours[x - 8]) << "pixel " << x;
}

TEST_F(PixelsTest, GetPixelOffTheScreenRaisesBeforeAnyPortIsWritten) {
  const std::int32_t points[][2] = {
      {640, 0},       {0, 480},       {-1, 0},    {0, -1},    {MAX_INT32, MAX_INT32},
      {MIN_INT32, 0}, {0, MIN_INT32}, {639, 480}, {640, 479},
  };
  for (const auto& point : points) {
    SCOPED_TRACE(testing::Message() << "(" << point[0] << ", " << point[1] << ")");
    start_trace();
    EXPECT_THROW(GET_PIXEL(point[0], point[1]), OUTSIDE_SCREEN_ERROR);
    EXPECT_TRUE(traced().empty());
  }
}

// ---- CLEAR_SCREEN -------------------------------------------------------------------------------

TEST_F(PixelsTest, ClearScreenFillsEveryByteAscendingUnderOneSetUp) {
  Traffic expected;
  expected.gc(0, 0x0C).gc(8, 0xFF).gc(1, 0xFF);
  for (std::uint32_t address = 0xA0000; address <= 0xA95FF; ++address) expected.byte(address);
  expected.gc(1, 0x00);

  scramble(11);
  machine().vga().set_graphics(8, 0x33);
  start_trace();
  CLEAR_SCREEN(COLOR::LIGHT_RED);
  EXPECT_TRUE(same_traffic(traced(), expected));
  EXPECT_EQ(gc_register(0), 0x0C);
  EXPECT_EQ(gc_register(8), 0xFF);
  EXPECT_EQ(gc_register(1), 0x00);
}

TEST_F(PixelsTest, ClearScreenGivesEveryPixelTheColour) {
  struct Case {
    COLOR colour;
    int shown;
  };
  const Case cases[] = {{COLOR::LIGHT_RED, 12},
                        {COLOR::WHITE, 15},
                        {COLOR::BLUE, 1},
                        {COLOR::BLACK, 0},
                        {COLOR::BORDER, 0}};
  std::uint32_t seed = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colour);
    scramble(seed++);
    CLEAR_SCREEN(c.colour);
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) wrong += pixel(x, y) != c.shown;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(GET_PIXEL(639, 479), static_cast<COLOR>(c.shown));
  }
}

}  // namespace
