// The character cells that text_screen_demo writes after leaving VGA mode; every other cell holds
// what the BIOS's mode set leaves there, a space in light grey on black.
#pragma once

#include <cstdint>
#include <vector>

namespace text_screen {

struct Cell {
  int column;
  int row;
  std::uint8_t character;
  std::uint8_t attribute;  // background in bits 4-6, foreground in bits 0-3
};

inline std::vector<Cell> cells() {
  std::vector<Cell> cells;
  for (const int row : {0, 24}) {
    cells.push_back({0, row, 'H', 0x1F});
    cells.push_back({1, row, 'I', 0x1F});
  }
  for (unsigned code = 0; code < 256; ++code) {
    const auto attribute = static_cast<std::uint8_t>((code / 64) << 4 | (1 + code % 15));
    cells.push_back({8 + static_cast<int>(code % 64), 4 + static_cast<int>(code / 64),
                     static_cast<std::uint8_t>(code), attribute});
  }
  return cells;
}

}  // namespace text_screen
