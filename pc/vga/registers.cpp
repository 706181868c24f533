// The VGA adapter's register files, power-on state and register decoding.
#include <algorithm>

#include "pc/vga/vga.hpp"

namespace pc {

using namespace vga;

namespace {

// Register `index` of a file of `count` registers; FFh for an index that names none.
template <std::size_t N>
std::uint8_t read_file(const std::array<std::uint32_t, N>& registers, std::size_t count,
                       std::uint8_t index) {
  return index < count ? static_cast<std::uint8_t>(registers[index]) : 0xFF;
}

// GC 6 bits 2-3: where the memory window lies and how large it is.
constexpr std::array<std::uint32_t, 4> WINDOW_BASES = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
constexpr std::array<std::uint32_t, 4> WINDOW_SIZES = {0x20000, 0x10000, 0x8000, 0x8000};

}  // namespace

Vga::Vga() : planes_(PLANE_SIZE) { reset(); }

void Vga::reset() {
  registers_ = Registers{};
  fill_planes(0);
  decode();
}

// ---- Decoding -----------------------------------------------------------------------------------

// Which planes a write reaches by the low offset bits that select them (memory mode), before
// Map Mask picks among them.
void Vga::decode_write_planes() {
  Decoded& d = decoded_;
  const std::uint32_t memory_mode = registers_.sequencer.file[SEQ_MEMORY_MODE];
  if (memory_mode & MEMORY_MODE_CHAIN_4) {
    d.write_select = 3;
    d.write_planes = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u};
  } else if ((memory_mode & MEMORY_MODE_SEQUENTIAL) == 0) {
    d.write_select = 1;
    d.write_planes = {0x00FF00FFu, 0xFF00FF00u, 0, 0};
  } else {
    d.write_select = 0;
    d.write_planes = {0xFFFFFFFFu, 0, 0, 0};
  }
  const std::uint32_t map_mask = expand_planes(registers_.sequencer.file[SEQ_MAP_MASK]);
  for (std::uint32_t& planes : d.write_planes) planes &= map_mask;
}

// Which plane a read mode 0 read returns (Read Map Select, odd/even and chain 4).
void Vga::decode_read_map() {
  Decoded& d = decoded_;
  const std::uint32_t read_map = registers_.graphics.file[GC_READ_MAP_SELECT] & READ_MAP_PLANE;
  if (registers_.sequencer.file[SEQ_MEMORY_MODE] & MEMORY_MODE_CHAIN_4) {
    d.read_select = 3;
    d.read_shift = {0, 8, 16, 24};
  } else if (registers_.graphics.file[GC_MODE] & MODE_ODD_EVEN) {
    d.read_select = 1;
    const std::uint32_t even = 8 * (read_map & 2u);
    d.read_shift = {even, even + 8, 0, 0};
  } else {
    d.read_select = 0;
    d.read_shift = {8 * read_map, 0, 0, 0};
  }
}

// Chain 4 and chain odd/even clear the low offset bits before the planes are addressed.
void Vga::decode_offset_mask() {
  const bool chain4 = (registers_.sequencer.file[SEQ_MEMORY_MODE] & MEMORY_MODE_CHAIN_4) != 0;
  const bool chain_odd_even = (registers_.graphics.file[GC_MISC] & MISC_CHAIN_ODD_EVEN) != 0;
  decoded_.offset_mask = chain4 ? 0xFFFCu : chain_odd_even ? 0xFFFEu : 0xFFFFu;
}

void Vga::decode_window() {
  const std::uint32_t map = (registers_.graphics.file[GC_MISC] >> MISC_MEMORY_MAP_SHIFT) & 0x03u;
  decoded_.window_base = WINDOW_BASES[map];
  decoded_.window_size = (registers_.general.misc_output & MISC_RAM_ENABLE) ? WINDOW_SIZES[map] : 0;
}

// GC 0 and 1: where set/reset replaces the processor's byte, and with what.
void Vga::decode_set_reset() {
  Decoded& d = decoded_;
  d.processor_planes = ~expand_planes(registers_.graphics.file[GC_ENABLE_SET_RESET]);
  d.set_reset_data = expand_planes(registers_.graphics.file[GC_SET_RESET]) & ~d.processor_planes;
}

void Vga::decode_write_path() {
  const std::uint32_t rotate = registers_.graphics.file[GC_DATA_ROTATE];
  decoded_.function = rotate >> DATA_ROTATE_FUNCTION_SHIFT;
  if ((registers_.graphics.file[GC_MODE] & MODE_WRITE_MODE) != 0 ||
      (rotate & DATA_ROTATE_COUNT) != 0) {
    decoded_.write_path = GENERAL_WRITE;
  } else {
    decoded_.write_path = rotate == 0 ? DIRECT_WRITE : FUNCTION_WRITE;
  }
}

void Vga::decode() {
  Decoded& d = decoded_;
  const std::array<std::uint32_t, GC_SLOTS>& gc = registers_.graphics.file;
  decode_write_planes();
  decode_write_path();
  decode_set_reset();
  d.bit_mask = vga_detail::BYTES * gc[GC_BIT_MASK];

  decode_read_map();
  d.read_mode_1 = gc[GC_MODE] & MODE_READ_MODE_1;
  d.colour_compare = expand_planes(gc[GC_COLOUR_COMPARE]);
  d.colour_care = expand_planes(gc[GC_COLOUR_DONT_CARE]);

  decode_offset_mask();
  decode_window();
}

// ---- Register files -----------------------------------------------------------------------------

std::uint8_t Vga::sequencer(std::uint8_t index) const {
  return read_file(registers_.sequencer.file, SEQ_COUNT, index);
}
std::uint8_t Vga::graphics(std::uint8_t index) const {
  return read_file(registers_.graphics.file, GC_COUNT, index);
}
std::uint8_t Vga::crtc(std::uint8_t index) const {
  return read_file(registers_.crtc.file, CRTC_COUNT, index);
}
std::uint8_t Vga::attribute(std::uint8_t index) const {
  return read_file(registers_.attribute.file, ATTR_COUNT, index);
}
std::uint8_t Vga::misc_output() const {
  return static_cast<std::uint8_t>(registers_.general.misc_output);
}

// After a write to Map Mask or the memory mode, which change where writes and reads go. (Reset,
// clocking and character maps are read by render() only.)
void Vga::set_sequencer_other(std::uint32_t index) {
  decode_write_planes();
  if (index != SEQ_MEMORY_MODE) return;
  decode_read_map();
  decode_offset_mask();
}

// The graphics controller's registers with decoded fields, after `index` was stored.
void Vga::set_graphics_other(std::uint32_t index) {
  Decoded& d = decoded_;
  const std::uint32_t bits = registers_.graphics.file[index];
  switch (index) {
    case GC_COLOUR_COMPARE:
      d.colour_compare = expand_planes(bits);
      break;
    case GC_READ_MAP_SELECT:
      decode_read_map();
      break;
    case GC_DATA_ROTATE:
      decode_write_path();
      break;
    case GC_MODE:
      d.read_mode_1 = bits & MODE_READ_MODE_1;
      decode_read_map();
      decode_write_path();
      break;
    case GC_MISC:
      decode_offset_mask();
      decode_window();
      break;
    case GC_COLOUR_DONT_CARE:
      d.colour_care = expand_planes(bits);
      break;
    default:
      break;  // the others are read raw
  }
}

void Vga::set_crtc(std::uint8_t index, std::uint8_t value) {
  if (index >= CRTC_COUNT) return;
  registers_.crtc.file[index] = value;
}

void Vga::set_attribute(std::uint8_t index, std::uint8_t value) {
  if (index >= ATTR_COUNT) return;
  registers_.attribute.file[index] = value & ATTR_BITS[index];
}

void Vga::set_misc_output(std::uint8_t value) {
  registers_.general.misc_output = value & MISC_OUTPUT_BITS;
  decode_window();
}

}  // namespace pc
