// The VGA adapter's register files, power-on state and register decoding.
#include <algorithm>

#include "pc/vga/vga.hpp"

namespace pc {

using namespace vga;

namespace {

template <std::size_t N>
std::uint8_t read_file(const std::array<std::uint32_t, N>& registers, std::uint8_t index) {
  return index < N ? static_cast<std::uint8_t>(registers[index]) : 0xFF;
}

// GC 6 bits 2-3: where the memory window lies and how large it is.
constexpr std::array<std::uint32_t, 4> WINDOW_BASES = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
constexpr std::array<std::uint32_t, 4> WINDOW_SIZES = {0x20000, 0x10000, 0x8000, 0x8000};

}  // namespace

Vga::Vga() : planes_(PLANE_SIZE, 0) { reset(); }

void Vga::reset() {
  registers_ = Registers{};
  fill_planes(0);
  decode();
}

// ---- Decoding -----------------------------------------------------------------------------------

// Which planes a write reaches, by the low offset bits that select them (Map Mask and memory
// mode).
void Vga::decode_write_planes() {
  Decoded& d = decoded_;
  const std::uint32_t memory_mode = registers_.sequencer[SEQ_MEMORY_MODE];
  const std::uint32_t map_mask = expand_planes(registers_.sequencer[SEQ_MAP_MASK]);
  if (memory_mode & MEMORY_MODE_CHAIN_4) {
    d.write_select = 3;
    for (unsigned n = 0; n < 4; ++n) d.write_planes[n] = map_mask & (0xFFu << (8 * n));
  } else if ((memory_mode & MEMORY_MODE_SEQUENTIAL) == 0) {
    d.write_select = 1;
    d.write_planes = {map_mask & 0x00FF00FFu, map_mask & 0xFF00FF00u, 0, 0};
  } else {
    d.write_select = 0;
    d.write_planes = {map_mask, 0, 0, 0};
  }
}

// Which plane a read mode 0 read returns (Read Map Select, odd/even and chain 4).
void Vga::decode_read_map() {
  Decoded& d = decoded_;
  const std::uint32_t read_map = registers_.graphics[GC_READ_MAP_SELECT] & READ_MAP_PLANE;
  if (registers_.sequencer[SEQ_MEMORY_MODE] & MEMORY_MODE_CHAIN_4) {
    d.read_select = 3;
    d.read_shift = {0, 8, 16, 24};
  } else if (registers_.graphics[GC_MODE] & MODE_ODD_EVEN) {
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
  const bool chain4 = (registers_.sequencer[SEQ_MEMORY_MODE] & MEMORY_MODE_CHAIN_4) != 0;
  const bool chain_odd_even = (registers_.graphics[GC_MISC] & MISC_CHAIN_ODD_EVEN) != 0;
  decoded_.offset_mask = chain4 ? 0xFFFCu : chain_odd_even ? 0xFFFEu : 0xFFFFu;
}

void Vga::decode_window() {
  const std::uint32_t map = (registers_.graphics[GC_MISC] >> MISC_MEMORY_MAP_SHIFT) & 0x03u;
  decoded_.window_base = WINDOW_BASES[map];
  decoded_.window_size = (registers_.misc_output & MISC_RAM_ENABLE) ? WINDOW_SIZES[map] : 0;
}

void Vga::decode() {
  Decoded& d = decoded_;
  const std::array<std::uint32_t, GC_COUNT>& gc = registers_.graphics;
  decode_write_planes();
  d.set_reset = expand_planes(gc[GC_SET_RESET]);
  d.cpu_keep = ~expand_planes(gc[GC_ENABLE_SET_RESET]);
  d.set_reset_on = d.set_reset & ~d.cpu_keep;
  d.rotate = gc[GC_DATA_ROTATE] & DATA_ROTATE_COUNT;
  d.function = (gc[GC_DATA_ROTATE] >> DATA_ROTATE_FUNCTION_SHIFT) & 0x03u;
  d.write_mode = gc[GC_MODE] & MODE_WRITE_MODE;
  d.bit_mask_byte = gc[GC_BIT_MASK];
  d.bit_mask = 0x01010101u * gc[GC_BIT_MASK];

  decode_read_map();
  d.read_mode_1 = gc[GC_MODE] & MODE_READ_MODE_1;
  d.colour_compare = expand_planes(gc[GC_COLOUR_COMPARE]);
  d.colour_care = expand_planes(gc[GC_COLOUR_DONT_CARE]);

  decode_offset_mask();
  decode_window();
}

// ---- Register files -----------------------------------------------------------------------------

std::uint8_t Vga::sequencer(std::uint8_t index) const {
  return read_file(registers_.sequencer, index);
}
std::uint8_t Vga::graphics(std::uint8_t index) const {
  return read_file(registers_.graphics, index);
}
std::uint8_t Vga::crtc(std::uint8_t index) const { return read_file(registers_.crtc, index); }
std::uint8_t Vga::attribute(std::uint8_t index) const {
  return read_file(registers_.attribute, index);
}
std::uint8_t Vga::misc_output() const { return static_cast<std::uint8_t>(registers_.misc_output); }

// After a sequencer data write: Map Mask and memory mode change where writes and reads go.
void Vga::set_sequencer_other(std::uint8_t index) {
  switch (index) {
    case SEQ_MAP_MASK:  // rewritten plane by plane by drawing code
      decode_write_planes();
      break;
    case SEQ_MEMORY_MODE:
      decode_write_planes();
      decode_read_map();
      decode_offset_mask();
      break;
    default:
      break;  // reset, clocking and character maps are read by render() only
  }
}

// The graphics controller's registers that drawing seldom writes; `bits` is already stored.
void Vga::set_graphics_other(std::uint8_t index, std::uint32_t bits) {
  Decoded& d = decoded_;
  switch (index) {
    case GC_COLOUR_COMPARE:
      d.colour_compare = expand_planes(bits);
      break;
    case GC_READ_MAP_SELECT:
      decode_read_map();
      break;
    case GC_MODE:
      d.write_mode = bits & MODE_WRITE_MODE;
      d.read_mode_1 = bits & MODE_READ_MODE_1;
      decode_read_map();
      break;
    case GC_MISC:
      decode_offset_mask();
      decode_window();
      break;
    case GC_COLOUR_DONT_CARE:
      d.colour_care = expand_planes(bits);
      break;
    default:
      break;  // the others are decoded inline (vga.hpp)
  }
}

void Vga::set_crtc(std::uint8_t index, std::uint8_t value) {
  if (index >= CRTC_COUNT) return;
  registers_.crtc[index] = value;
}

void Vga::set_attribute(std::uint8_t index, std::uint8_t value) {
  if (index >= ATTR_COUNT) return;
  registers_.attribute[index] = value & ATTR_BITS[index];
}

void Vga::set_misc_output(std::uint8_t value) {
  registers_.misc_output = value & MISC_OUTPUT_BITS;
  decode_window();
}

}  // namespace pc
