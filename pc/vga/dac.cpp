// The VGA adapter's DAC: the colour table, and its data port, which gathers and gives out the
// components red, green, blue in turn.
#include "pc/vga/vga.hpp"

namespace pc {

using namespace vga;

Vga::Rgb Vga::dac(std::uint8_t index) const { return registers_.dac[index]; }

void Vga::set_dac(std::uint8_t index, Rgb colour) {
  registers_.dac[index] = {static_cast<std::uint8_t>(colour.red & DAC_COMPONENT_BITS),
                           static_cast<std::uint8_t>(colour.green & DAC_COMPONENT_BITS),
                           static_cast<std::uint8_t>(colour.blue & DAC_COMPONENT_BITS)};
}

std::uint8_t Vga::dac_mask() const { return static_cast<std::uint8_t>(registers_.dac_mask); }

void Vga::dac_data_write(std::uint8_t value) {
  Registers& r = registers_;
  const auto component = static_cast<std::uint8_t>(value & DAC_COMPONENT_BITS);
  switch (r.dac_component) {
    case 0:
      r.dac_latch.red = component;
      r.dac_component = 1;
      break;
    case 1:
      r.dac_latch.green = component;
      r.dac_component = 2;
      break;
    default:
      r.dac_latch.blue = component;
      r.dac[r.dac_write_index] = r.dac_latch;
      ++r.dac_write_index;
      r.dac_component = 0;
      break;
  }
}

std::uint8_t Vga::dac_data_read() {
  Registers& r = registers_;
  const Rgb& entry = r.dac[r.dac_read_index];
  switch (r.dac_component) {
    case 0:
      r.dac_component = 1;
      return entry.red;
    case 1:
      r.dac_component = 2;
      return entry.green;
    default: {
      const std::uint8_t blue = entry.blue;
      ++r.dac_read_index;
      ++r.dac_write_index;
      r.dac_component = 0;
      return blue;
    }
  }
}

}  // namespace pc
