// The VGA adapter's planes as the BIOS and tests reach them, around the write logic. The
// processor's reads and writes through the memory window (read modes 0 and 1, write modes 0 to 3)
// are inline in pc/vga/vga.hpp.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pc/vga/vga.hpp"

namespace pc {

std::uint8_t Vga::plane_byte(int plane, std::uint32_t offset) const {
  if (plane < 0 || plane > 3) return 0xFF;
  return static_cast<std::uint8_t>(planes_[offset & 0xFFFFu] >> (8 * plane));
}

void Vga::set_plane_byte(int plane, std::uint32_t offset, std::uint8_t value) {
  if (plane < 0 || plane > 3) return;
  const auto shift = static_cast<unsigned>(8 * plane);
  std::uint32_t& word = planes_[offset & 0xFFFFu];
  word = (word & ~(0xFFu << shift)) | (std::uint32_t{value} << shift);
}

// The mode set clears the planes with this: one word, then copies of what is filled so far, so
// that the library's block copy does the work.
void Vga::fill_planes(std::uint32_t word) {
  planes_[0] = word;
  for (std::size_t filled = 1; filled < planes_.size(); filled *= 2) {
    const std::size_t count = std::min(filled, planes_.size() - filled);
    std::memcpy(&planes_[filled], &planes_[0], count * sizeof(std::uint32_t));
  }
}

std::uint32_t Vga::latch() const { return registers_.latch; }

}  // namespace pc
