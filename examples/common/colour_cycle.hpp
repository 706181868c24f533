// Colour cycling through the DAC ports, as the example programs do it: the DAC registers behind
// colours 1-15 (with DEFAULT_PALETTE in the attribute registers) rotated one place a step, paced
// by the BIOS timer tick. It reaches the machine through the platform door beside the library.
#pragma once

#include <array>
#include <cstdint>

#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace examples {

inline constexpr std::uint32_t TIMER_TICKS = 0x46C;  // 0040:006Ch, the BIOS's tick count, low byte

// The low byte of the BIOS timer tick count.
inline std::uint8_t timer_tick() { return VGA_GRAPHICS::platform::CONVENTIONAL_READ(TIMER_TICKS); }

// Waits until the timer tick count changes, reading it at most MAX_READS times (at a few
// nanoseconds a read, well over a tick's 55 ms); false when it never changed.
inline bool wait_for_tick() {
  constexpr long MAX_READS = 1L << 26;
  const std::uint8_t start = timer_tick();
  for (long reads = 0; reads < MAX_READS; ++reads) {
    if (timer_tick() != start) return true;
  }
  return false;
}

class ColourCycle {
 public:
  static constexpr int COLOURS = 15;

  // Reads the DAC registers behind colours 1-15 through the video BIOS (INT 10h AX=1015h).
  ColourCycle() {
    for (int k = 0; k < COLOURS; ++k) {
      registers_[index(k)] = VGA_GRAPHICS::DEFAULT_PALETTE[static_cast<VGA_GRAPHICS::COLOR>(k + 1)];
      original_[index(k)] = read_dac(registers_[index(k)]);
    }
  }

  // One place further round: colour k shows what colour k + 1 showed (15 what 1 showed), through
  // the ports. COLOURS steps bring the colours back as they were read.
  void step() {
    step_ = (step_ + 1) % COLOURS;
    show();
  }

  // The colours as they were read.
  void restore() {
    step_ = 0;
    show();
  }

 private:
  struct Rgb {
    std::uint8_t red, green, blue;
  };
  static constexpr std::uint16_t DAC_WRITE_INDEX = 0x3C8;
  static constexpr std::uint16_t DAC_DATA = 0x3C9;

  static std::size_t index(int k) { return static_cast<std::size_t>(k); }

  static Rgb read_dac(std::uint8_t index) {
    VGA_GRAPHICS::platform::REGISTER_SET registers{};
    registers.AX = 0x1015;
    registers.BX = index;
    VGA_GRAPHICS::platform::REAL_MODE_INTERRUPT(0x10, registers);
    return {static_cast<std::uint8_t>(registers.DX >> 8),
            static_cast<std::uint8_t>(registers.CX >> 8),
            static_cast<std::uint8_t>(registers.CX & 0xFF)};
  }

  // DAC register `index` through the ports: the index to 3C8h, then red, green and blue to 3C9h.
  static void write_dac(std::uint8_t index, Rgb rgb) {
    VGA_GRAPHICS::platform::PORT_OUT(DAC_WRITE_INDEX, index);
    VGA_GRAPHICS::platform::PORT_OUT(DAC_DATA, rgb.red);
    VGA_GRAPHICS::platform::PORT_OUT(DAC_DATA, rgb.green);
    VGA_GRAPHICS::platform::PORT_OUT(DAC_DATA, rgb.blue);
  }

  void show() {
    for (int k = 0; k < COLOURS; ++k)
      write_dac(registers_[index(k)], original_[index((k + step_) % COLOURS)]);
  }

  std::array<std::uint8_t, COLOURS> registers_{};
  std::array<Rgb, COLOURS> original_{};
  int step_ = 0;
};

}  // namespace examples
