// The RGB a colour code shows as on the screen in mode 12h, worked out from the hardware's rules
// rather than read from the model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace test {

// A colour code's RGB: its palette register value (the library's palette: the EGA colours, brown
// as 14h, the bright colours 38h-3Fh) through the DAC as the BIOS loads it for mode 12h, the EGA
// rule: bits 0-2 blue, green, red at 2/3 intensity, bits 3-5 the same at 1/3; six-bit DAC values
// 42 and 21 show as AAh and 55h.
inline std::uint32_t rgb_of_colour(int code) {
  static constexpr std::array<std::uint8_t, 16> PALETTE = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                           0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                           0x3C, 0x3D, 0x3E, 0x3F};
  const unsigned value = PALETTE[static_cast<std::size_t>(code)];
  auto component = [value](unsigned primary, unsigned secondary) {
    return ((value >> primary) & 1) * 0xAAu + ((value >> secondary) & 1) * 0x55u;
  };
  return component(2, 5) << 16 | component(1, 4) << 8 | component(0, 3);
}

}  // namespace test
