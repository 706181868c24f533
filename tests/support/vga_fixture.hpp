// The VGA adapter on its own, as the adapter tests drive it: registers programmed through the I/O
// ports as a DOS program does, and the four planes reached straight, bypassing the adapter's
// read and write logic. Expected values follow the IBM VGA's register rules, worked out per plane
// and per bit in the tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/vga/vga.hpp"

namespace test {

// The bytes of the four planes at one offset, plane 0 first.
using Planes = std::array<std::uint8_t, 4>;

// The start of the graphics window, A0000h.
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

  // Palette registers 0-15 loaded with their own numbers, and all four planes enabled.
  void identity_palette() {
    for (std::uint8_t i = 0; i < 16; ++i) attr(i, i);
    attr(0x12, 0x0F);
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

  pc::Vga vga;
};

}  // namespace test
