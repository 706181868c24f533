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
  return static_cast<std::uint8_t>(planes_[offset & 0xFFFFu].bits >> (8 * plane));
}

void Vga::set_plane_byte(int plane, std::uint32_t offset, std::uint8_t value) {
  if (plane < 0 || plane > 3) return;
  const auto shift = static_cast<unsigned>(8 * plane);
  PlaneWord& word = planes_[offset & 0xFFFFu];
  word.bits = (word.bits & ~(0xFFu << shift)) | (std::uint32_t{value} << shift);
}

// The mode set clears the planes with this: one word, then copies of what is filled so far, so
// that the library's block copy does the work.
void Vga::fill_planes(std::uint32_t word) {
  planes_[0].bits = word;
  for (std::size_t filled = 1; filled < planes_.size(); filled *= 2) {
    const std::size_t count = std::min(filled, planes_.size() - filled);
    std::copy_n(planes_.begin(), count, planes_.begin() + static_cast<std::ptrdiff_t>(filled));
  }
}

std::uint32_t Vga::latch() const { return registers_.latch; }

// Read mode 1: a bit is set where every compared plane matches the colour compare value.
std::uint8_t Vga::compare_colours(std::uint32_t latch) const {
  std::uint32_t differ = (latch ^ decoded_.colour_compare) & decoded_.colour_care;
  differ |= differ >> 16;
  differ |= differ >> 8;
  return static_cast<std::uint8_t>(~differ);
}

// A plane word holds the four planes' bytes at one offset (plane n in bits 8n..8n+7), so the
// write logic works on all four planes at once: the CPU byte or the set/reset colour becomes a
// word, the logical function combines it with the latch word, the bit mask picks new or latched
// bits, and the planes selected for the write take the result.
void Vga::write_general(std::uint32_t relative, std::uint8_t value, std::uint32_t latch) {
  using vga_detail::BYTES;
  using vga_detail::combine;
  using vga_detail::rotate_right;
  const Decoded& d = decoded_;
  const std::array<std::uint32_t, vga::GC_SLOTS>& gc = registers_.graphics.file;
  const std::uint32_t planes = d.write_planes[relative & d.write_select];
  const std::uint32_t rotate = gc[vga::GC_DATA_ROTATE] & vga::DATA_ROTATE_COUNT;
  const std::uint32_t function = gc[vga::GC_DATA_ROTATE] >> vga::DATA_ROTATE_FUNCTION_SHIFT;
  std::uint32_t data;
  std::uint32_t mask = d.bit_mask;
  switch (gc[vga::GC_MODE] & vga::MODE_WRITE_MODE) {
    case 0: {
      const std::uint32_t enable = expand_planes(gc[vga::GC_ENABLE_SET_RESET]);
      data = (BYTES * rotate_right(value, rotate) & ~enable) |
             (expand_planes(gc[vga::GC_SET_RESET]) & enable);
      data = combine(data, latch, function);
      break;
    }
    case 1:
      data = latch;
      mask = ~0u;
      break;
    case 2:
      data = combine(expand_planes(value), latch, function);
      break;
    default:
      mask = BYTES * (rotate_right(value, rotate) & gc[vga::GC_BIT_MASK]);
      data = combine(expand_planes(gc[vga::GC_SET_RESET]), latch, function);
      break;
  }
  data = (data & mask) | (latch & ~mask);
  // Through the plane word, not a reference to its bits: so the compiler keeps it apart.
  PlaneWord& word = planes_[relative & d.offset_mask];
  word.bits = (word.bits & ~planes) | (data & planes);
}

}  // namespace pc
