// The keys the example programs read, in the keystroke word GET_KEY returns (INT 16h AH=00h): the
// character code in the low byte, the scan code in the byte above it.
#pragma once

#include <cstdint>

namespace examples {

inline constexpr std::uint8_t ESCAPE = 0x1B;  // the character code of Escape

// The scan codes of the cursor keys, which come with character code 0.
inline constexpr std::uint8_t SCAN_HOME = 0x47;
inline constexpr std::uint8_t SCAN_UP = 0x48;
inline constexpr std::uint8_t SCAN_PAGE_UP = 0x49;
inline constexpr std::uint8_t SCAN_LEFT = 0x4B;
inline constexpr std::uint8_t SCAN_RIGHT = 0x4D;
inline constexpr std::uint8_t SCAN_DOWN = 0x50;
inline constexpr std::uint8_t SCAN_PAGE_DOWN = 0x51;

constexpr std::uint8_t character_of(std::uint32_t key) {
  return static_cast<std::uint8_t>(key & 0xFF);
}
constexpr std::uint8_t scan_of(std::uint32_t key) {
  return static_cast<std::uint8_t>((key >> 8) & 0xFF);
}

}  // namespace examples
