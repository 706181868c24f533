// A program for the tests of VGA_RECORD: platform operations at known places, as
// recording_script.hpp lists them.
#include <algorithm>
#include <cstdint>

#include "recording_script.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/run.hpp"

namespace {

using namespace VGA_GRAPHICS::platform;
using namespace recording_script;

constexpr std::uint32_t WINDOW = 0xA0000;

void interrupt(std::uint8_t vector, std::uint16_t ax) {
  REGISTER_SET registers;
  registers.AX = ax;
  REAL_MODE_INTERRUPT(vector, registers);
}

void gc(std::uint8_t index, std::uint8_t value) {
  PORT_OUT(0x3CE, index);
  PORT_OUT(0x3CF, value);
}

void RECORDING_DEMO() {
  interrupt(0x10, 0x0012);
  std::uint64_t made = 1;
  std::uint64_t written = 0;
  for (; made < DRAWING_END; ++made) {
    if (std::find(DRAWING_KEY_READS.begin(), DRAWING_KEY_READS.end(), made) !=
        DRAWING_KEY_READS.end()) {
      interrupt(0x16, 0x0000);
    } else {
      VIDEO_WRITE(WINDOW + drawn_offset(written), drawn_value(written));
      ++written;
    }
  }
  for (; made < SHAPES_START; ++made) static_cast<void>(VIDEO_READ(WINDOW));

  gc(3, 0x18);  // exclusive or with the latches
  for (const auto& shape : SHAPES) {
    for (const Point& p : shape) {
      const auto address = static_cast<std::uint32_t>(WINDOW + 80 * p.y + p.x / 8);
      gc(8, static_cast<std::uint8_t>(0x80u >> (p.x % 8)));
      static_cast<void>(VIDEO_READ(address));
      VIDEO_WRITE(address, 0xFF);
    }
    interrupt(0x16, 0x0000);
  }
}

}  // namespace

int main() { return frontend::run(RECORDING_DEMO); }
