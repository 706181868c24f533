// The VGA adapter's DAC: the colour table, and its data port, which gathers and gives out the
// components red, green, blue in turn.
#include "pc/vga/vga.hpp"

namespace pc {

using namespace vga;

Vga::Rgb Vga::dac(std::uint8_t index) const { return registers_.dac.table[index]; }

void Vga::set_dac(std::uint8_t index, Rgb colour) {
  registers_.dac.table[index] = {static_cast<std::uint8_t>(colour.red & DAC_COMPONENT_BITS),
                                 static_cast<std::uint8_t>(colour.green & DAC_COMPONENT_BITS),
                                 static_cast<std::uint8_t>(colour.blue & DAC_COMPONENT_BITS)};
}

std::uint8_t Vga::dac_mask() const { return static_cast<std::uint8_t>(registers_.dac.mask); }

void Vga::dac_data_write(std::uint8_t value) {
  Registers& r = registers_;
  const auto component = static_cast<std::uint8_t>(value & DAC_COMPONENT_BITS);
  switch (r.dac.component) {
    case 0:
      r.dac.latch.red = component;
      r.dac.component = 1;
      break;
    case 1:
      r.dac.latch.green = component;
      r.dac.component = 2;
      break;
    default:
      r.dac.latch.blue = component;
      r.dac.table[r.dac.write_index] = r.dac.latch;
      ++r.dac.write_index;
      r.dac.component = 0;
      break;
  }
}

std::uint8_t Vga::dac_data_read() {
  Registers& r = registers_;
  const Rgb& entry = r.dac.table[r.dac.read_index];
  switch (r.dac.component) {
    case 0:
      r.dac.component = 1;
      return entry.red;
    case 1:
      r.dac.component = 2;
      return entry.green;
    default: {
      const std::uint8_t blue = entry.blue;
      ++r.dac.read_index;
      ++r.dac.write_index;
      r.dac.component = 0;
      return blue;
    }
  }
}

}  // namespace pc
