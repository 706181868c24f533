// palette_cycle: colour cycling through the DAC ports, paced by the BIOS timer tick, as vga_demo
// does it. Sixteen bars in colours 0-15; the DAC registers behind colours 1-15, read through the
// video BIOS, are rotated one place a tick for STEPS ticks; the screen is shown so until a key is
// pressed, and then the DAC is put back as it was read.
#include <vga_graphics/platform.hpp>
#include <vga_graphics/run.hpp>
#include <vga_graphics/vga_graphics.hpp>

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

namespace platform = VGA_GRAPHICS::platform;
using VGA_GRAPHICS::COLOR;

constexpr std::uint32_t TIMER_TICKS = 0x46C;  // 0040:006Ch, the BIOS tick count's low byte
constexpr std::uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr std::uint16_t DAC_DATA = 0x3C9;
constexpr int COLOURS = 15;  // colours 1-15; black stays black
constexpr int STEPS = 5;

struct Rgb {
  std::uint8_t red, green, blue;
};

std::uint8_t timer_tick() { return platform::CONVENTIONAL_READ(TIMER_TICKS); }

// Waits for the next tick, reading the count a bounded number of times; false if it never came.
bool wait_for_tick() {
  const std::uint8_t start = timer_tick();
  for (long reads = 0; reads < (1L << 26); ++reads) {
    if (timer_tick() != start) return true;
  }
  return false;
}

// DAC register `index` through the video BIOS: INT 10h AX=1015h, red in DH, green in CH, blue
// in CL.
Rgb read_dac(std::uint8_t index) {
  platform::REGISTER_SET registers{};
  registers.AX = 0x1015;
  registers.BX = index;
  platform::REAL_MODE_INTERRUPT(0x10, registers);
  return {static_cast<std::uint8_t>(registers.DX >> 8),
          static_cast<std::uint8_t>(registers.CX >> 8),
          static_cast<std::uint8_t>(registers.CX & 0xFF)};
}

// DAC register `index` through the ports: the index to 3C8h, then red, green and blue to 3C9h.
void write_dac(std::uint8_t index, Rgb rgb) {
  platform::PORT_OUT(DAC_WRITE_INDEX, index);
  platform::PORT_OUT(DAC_DATA, rgb.red);
  platform::PORT_OUT(DAC_DATA, rgb.green);
  platform::PORT_OUT(DAC_DATA, rgb.blue);
}

void PALETTE_CYCLE() {
  VGA_GRAPHICS::INIT_VGA();
  for (int c = 0; c < 16; ++c)
    VGA_GRAPHICS::FILL_BOX(40 * c, 0, 40 * c + 39, 479, static_cast<COLOR>(c));

  // The DAC register behind colour k is its palette register's value (DEFAULT_PALETTE).
  std::array<std::uint8_t, COLOURS> dac{};
  std::array<Rgb, COLOURS> original{};
  for (int k = 0; k < COLOURS; ++k) {
    dac[k] = VGA_GRAPHICS::DEFAULT_PALETTE[static_cast<COLOR>(k + 1)];
    original[k] = read_dac(dac[k]);
  }

  const std::uint8_t first = timer_tick();
  for (int step = 1; step <= STEPS; ++step) {
    if (!wait_for_tick()) {
      std::puts("the timer tick count stands still");
      break;
    }
    // Colour k + 1 shows what colour (k + step) % 15 + 1 showed.
    for (int k = 0; k < COLOURS; ++k) write_dac(dac[k], original[(k + step) % COLOURS]);
  }
  std::printf("timer ticks %u to %u, %d steps\n", first, timer_tick(), STEPS);

  static_cast<void>(VGA_GRAPHICS::GET_KEY());
  for (int k = 0; k < COLOURS; ++k) write_dac(dac[k], original[k]);
  VGA_GRAPHICS::CLOSE_VGA();
}

}  // namespace

int main() { return frontend::run(PALETTE_CYCLE); }
