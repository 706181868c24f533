// The VGA adapter's DAC through its ports: writes and reads that advance the index after blue,
// the six bits a component keeps, and the pel mask.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "pc/vga/vga.hpp"
#include "support/vga_fixture.hpp"

namespace {

using pc::Vga;
using test::VgaTest;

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

}  // namespace
