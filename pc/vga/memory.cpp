// The VGA adapter's memory window: the latches, read modes 0 and 1 and write modes 0 to 3.
//
// A plane word holds the four planes' bytes at one offset (plane n in bits 8n..8n+7), so the
// write logic works on all four planes at once: the CPU byte or the set/reset colour becomes a
// word, the logical function combines it with the latch word, the bit mask picks new or latched
// bits, and the planes selected for the write take the result.
#include <algorithm>

#include "pc/vga/vga.hpp"

namespace pc {

namespace {

constexpr std::uint32_t BYTES = 0x01010101u;

constexpr std::uint32_t rotate_right(std::uint32_t value, unsigned count) {
  return ((value >> count) | (value << (8 - count))) & 0xFFu;
}

// GC 3 bits 3-4: replace, AND, OR or XOR with the latches.
inline std::uint32_t combine(std::uint32_t data, std::uint32_t latch, std::uint32_t function) {
  switch (function) {
    case 1:
      return data & latch;
    case 2:
      return data | latch;
    case 3:
      return data ^ latch;
    default:
      return data;
  }
}

}  // namespace

bool Vga::decodes(std::uint32_t address) const {
  return address - decoded_.window_base < decoded_.window_size;
}

std::uint8_t Vga::read(std::uint32_t address) {
  const std::uint32_t relative = address - decoded_.window_base;
  if (relative >= decoded_.window_size) return 0xFF;
  registers_.latch = planes_[relative & decoded_.offset_mask];
  if (!decoded_.read_mode_1) {
    return static_cast<std::uint8_t>(registers_.latch >>
                                     decoded_.read_shift[relative & decoded_.read_select]);
  }
  // Read mode 1: a bit is set where every compared plane matches the colour compare value.
  std::uint32_t differ = (registers_.latch ^ decoded_.colour_compare) & decoded_.colour_care;
  differ |= differ >> 16;
  differ |= differ >> 8;
  return static_cast<std::uint8_t>(~differ);
}

void Vga::write(std::uint32_t address, std::uint8_t value) {
  const std::uint32_t relative = address - decoded_.window_base;
  if (relative >= decoded_.window_size) return;
  const Decoded& d = decoded_;
  const std::uint32_t planes = d.write_planes[relative & d.write_select];
  std::uint32_t data;
  std::uint32_t mask = d.bit_mask;
  switch (d.write_mode) {
    case 0:
      data = (BYTES * rotate_right(value, d.rotate) & d.cpu_keep) | d.set_reset_on;
      data = combine(data, registers_.latch, d.function);
      break;
    case 1:
      data = registers_.latch;
      mask = ~0u;
      break;
    case 2:
      data = combine(expand_planes(value), registers_.latch, d.function);
      break;
    default:
      mask = BYTES * (rotate_right(value, d.rotate) & d.bit_mask_byte);
      data = combine(d.set_reset, registers_.latch, d.function);
      break;
  }
  data = (data & mask) | (registers_.latch & ~mask);
  std::uint32_t& word = planes_[relative & d.offset_mask];
  word = (word & ~planes) | (data & planes);
}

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

void Vga::fill_planes(std::uint32_t word) { std::fill(planes_.begin(), planes_.end(), word); }

std::uint32_t Vga::latch() const { return registers_.latch; }

}  // namespace pc
