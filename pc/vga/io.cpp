// The VGA adapter's I/O ports and register files, power-on state and register decoding.
#include <algorithm>

#include "pc/vga/vga.hpp"

namespace pc {

namespace {

// The bits each register implements; the others are reserved and read back as 0.
constexpr std::array<std::uint8_t, 5> SEQUENCER_BITS = {0x03, 0x3D, 0x0F, 0x3F, 0x0E};
constexpr std::array<std::uint8_t, 9> GRAPHICS_BITS = {0x0F, 0x0F, 0x0F, 0x1F, 0x03,
                                                       0x7B, 0x0F, 0x0F, 0xFF};
constexpr std::array<std::uint8_t, 21> ATTRIBUTE_BITS = {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
                                                         0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
                                                         0x3F, 0x3F, 0xEF, 0xFF, 0x3F, 0x0F, 0x0F};
constexpr std::uint8_t MISC_OUTPUT_BITS = 0xEF;

// Bits of the index registers that the hardware decodes.
constexpr std::uint8_t SEQUENCER_INDEX_BITS = 0x07;
constexpr std::uint8_t GRAPHICS_INDEX_BITS = 0x0F;
constexpr std::uint8_t CRTC_INDEX_BITS = 0x1F;
constexpr std::uint8_t ATTRIBUTE_ADDRESS_BITS = 0x3F;
constexpr std::uint8_t PALETTE_ADDRESS_SOURCE = 0x20;

// Input Status 1: a cycle of 64 reads, the last 8 in vertical retrace.
constexpr std::uint32_t STATUS_CYCLE = 64;
constexpr std::uint32_t STATUS_RETRACE_READS = 8;

template <std::size_t N>
std::uint8_t read_file(const std::array<std::uint8_t, N>& registers, std::uint8_t index) {
  return index < N ? registers[index] : 0xFF;
}

}  // namespace

Vga::Vga() : planes_(PLANE_SIZE, 0) { reset(); }

void Vga::reset() {
  sequencer_.fill(0);
  graphics_.fill(0);
  crtc_.fill(0);
  attribute_.fill(0);
  misc_output_ = 0;
  feature_control_ = 0;
  sequencer_index_ = 0;
  graphics_index_ = 0;
  crtc_index_ = 0;
  attribute_index_ = 0;
  attribute_flip_flop_ = false;
  status_reads_ = 0;
  dac_.fill(Rgb{});
  dac_mask_ = 0xFF;
  dac_write_index_ = 0;
  dac_read_index_ = 0;
  dac_component_ = 0;
  dac_latch_ = Rgb{};
  dac_reading_ = false;
  std::fill(planes_.begin(), planes_.end(), 0u);
  latch_ = 0;
  decode();
}

// ---- Decoding -----------------------------------------------------------------------------------

// Which planes a write reaches, by the low offset bits that select them (Map Mask and memory
// mode).
void Vga::decode_write_planes() {
  Decoded& d = decoded_;
  const std::uint8_t memory_mode = sequencer_[4];
  const bool chain4 = (memory_mode & 0x08) != 0;
  const std::uint32_t map_mask = expand_planes(sequencer_[2]);
  if (chain4) {
    d.write_select = 3;
    for (unsigned n = 0; n < 4; ++n) d.write_planes[n] = map_mask & (0xFFu << (8 * n));
  } else if ((memory_mode & 0x04) == 0) {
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
  const unsigned read_map = graphics_[4] & 0x03u;
  if (sequencer_[4] & 0x08) {
    d.read_select = 3;
    d.read_shift = {0, 8, 16, 24};
  } else if (graphics_[5] & 0x10) {
    d.read_select = 1;
    const auto even = static_cast<std::uint8_t>(8 * (read_map & 2u));
    d.read_shift = {even, static_cast<std::uint8_t>(even + 8), 0, 0};
  } else {
    d.read_select = 0;
    d.read_shift = {static_cast<std::uint8_t>(8 * read_map), 0, 0, 0};
  }
}

void Vga::decode() {
  Decoded& d = decoded_;
  const std::uint8_t mode = graphics_[5];
  const std::uint8_t misc = graphics_[6];
  const bool chain4 = (sequencer_[4] & 0x08) != 0;

  decode_write_planes();
  d.set_reset = expand_planes(graphics_[0]);
  const std::uint32_t enable = expand_planes(graphics_[1]);
  d.set_reset_on = d.set_reset & enable;
  d.cpu_keep = ~enable;
  d.rotate = graphics_[3] & 0x07;
  d.function = (graphics_[3] >> 3) & 0x03;
  d.write_mode = mode & 0x03;
  d.bit_mask_byte = graphics_[8];
  d.bit_mask = 0x01010101u * graphics_[8];

  decode_read_map();
  d.read_mode_1 = (mode & 0x08) != 0;
  d.colour_compare = expand_planes(graphics_[2]);
  d.colour_care = expand_planes(graphics_[7]);

  d.offset_mask = chain4 ? 0xFFFCu : (misc & 0x02) ? 0xFFFEu : 0xFFFFu;
  static constexpr std::array<std::uint32_t, 4> BASES = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
  static constexpr std::array<std::uint32_t, 4> SIZES = {0x20000, 0x10000, 0x8000, 0x8000};
  const unsigned map = (misc >> 2) & 0x03u;
  d.window_base = BASES[map];
  d.window_size = (misc_output_ & 0x02) ? SIZES[map] : 0;
}

// ---- Register files -----------------------------------------------------------------------------

std::uint8_t Vga::sequencer(std::uint8_t index) const { return read_file(sequencer_, index); }
std::uint8_t Vga::graphics(std::uint8_t index) const { return read_file(graphics_, index); }
std::uint8_t Vga::crtc(std::uint8_t index) const { return read_file(crtc_, index); }
std::uint8_t Vga::attribute(std::uint8_t index) const { return read_file(attribute_, index); }
std::uint8_t Vga::misc_output() const { return misc_output_; }

void Vga::set_sequencer(std::uint8_t index, std::uint8_t value) {
  if (index >= sequencer_.size()) return;
  sequencer_[index] = value & SEQUENCER_BITS[index];
  if (index == 2) {
    decode_write_planes();  // Map Mask, rewritten plane by plane by drawing code
  } else if (index == 4) {
    decode();
  }
}

void Vga::set_graphics(std::uint8_t index, std::uint8_t value) {
  if (index >= graphics_.size()) return;
  value &= GRAPHICS_BITS[index];
  graphics_[index] = value;
  // The registers that drawing rewrites all the time update only their own fields.
  Decoded& d = decoded_;
  switch (index) {
    case 0:
      d.set_reset = expand_planes(value);
      d.set_reset_on = d.set_reset & ~d.cpu_keep;
      break;
    case 1:
      d.cpu_keep = ~expand_planes(value);
      d.set_reset_on = d.set_reset & ~d.cpu_keep;
      break;
    case 3:
      d.rotate = value & 0x07;
      d.function = (value >> 3) & 0x03;
      break;
    case 4:
      decode_read_map();
      break;
    case 8:
      d.bit_mask_byte = value;
      d.bit_mask = 0x01010101u * value;
      break;
    default:
      decode();
      break;
  }
}

void Vga::set_crtc(std::uint8_t index, std::uint8_t value) {
  if (index >= crtc_.size()) return;
  crtc_[index] = value;
}

void Vga::set_attribute(std::uint8_t index, std::uint8_t value) {
  if (index >= attribute_.size()) return;
  attribute_[index] = value & ATTRIBUTE_BITS[index];
}

void Vga::set_misc_output(std::uint8_t value) {
  misc_output_ = value & MISC_OUTPUT_BITS;
  decode();
}

// ---- DAC ----------------------------------------------------------------------------------------

Vga::Rgb Vga::dac(std::uint8_t index) const { return dac_[index]; }

void Vga::set_dac(std::uint8_t index, Rgb colour) {
  dac_[index] = {static_cast<std::uint8_t>(colour.red & 0x3F),
                 static_cast<std::uint8_t>(colour.green & 0x3F),
                 static_cast<std::uint8_t>(colour.blue & 0x3F)};
}

std::uint8_t Vga::dac_mask() const { return dac_mask_; }

void Vga::dac_data_write(std::uint8_t value) {
  const auto component = static_cast<std::uint8_t>(value & 0x3F);
  switch (dac_component_) {
    case 0:
      dac_latch_.red = component;
      dac_component_ = 1;
      break;
    case 1:
      dac_latch_.green = component;
      dac_component_ = 2;
      break;
    default:
      dac_latch_.blue = component;
      dac_[dac_write_index_] = dac_latch_;
      ++dac_write_index_;
      dac_component_ = 0;
      break;
  }
}

std::uint8_t Vga::dac_data_read() {
  const Rgb& entry = dac_[dac_read_index_];
  switch (dac_component_) {
    case 0:
      dac_component_ = 1;
      return entry.red;
    case 1:
      dac_component_ = 2;
      return entry.green;
    default: {
      const std::uint8_t blue = entry.blue;
      ++dac_read_index_;
      ++dac_write_index_;
      dac_component_ = 0;
      return blue;
    }
  }
}

// ---- Ports --------------------------------------------------------------------------------------

// The CRT controller and Input Status 1 answer at 3Dxh or 3Bxh as Misc Output bit 0 says.
bool Vga::crtc_at(std::uint16_t port) const {
  return ((port & 0xFFF0u) == 0x3D0u) == ((misc_output_ & 0x01) != 0);
}

void Vga::attribute_port_write(std::uint8_t value) {
  if (!attribute_flip_flop_) {
    attribute_index_ = value & ATTRIBUTE_ADDRESS_BITS;
    attribute_flip_flop_ = true;
    return;
  }
  attribute_flip_flop_ = false;
  const auto index = static_cast<std::uint8_t>(attribute_index_ & 0x1F);
  // While the display owns the palette (address source set) the processor cannot load it.
  if (index < 0x10 && (attribute_index_ & PALETTE_ADDRESS_SOURCE)) return;
  set_attribute(index, value);
}

void Vga::crtc_port_write(std::uint8_t value) {
  // CRTC 11h bit 7 protects the horizontal and vertical timing registers 00h-07h, except the
  // line compare bit 8 in 07h bit 4.
  if (crtc_index_ < 8 && (crtc_[0x11] & 0x80)) {
    if (crtc_index_ == 7) {
      crtc_[7] = static_cast<std::uint8_t>((crtc_[7] & ~0x10u) | (value & 0x10u));
    }
    return;
  }
  set_crtc(crtc_index_, value);
}

std::uint8_t Vga::input_status_1() {
  attribute_flip_flop_ = false;
  const std::uint32_t phase = status_reads_++ % STATUS_CYCLE;
  if (phase >= STATUS_CYCLE - STATUS_RETRACE_READS) return 0x09;
  return static_cast<std::uint8_t>(phase & 0x01);
}

void Vga::port_out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x3C0:
      attribute_port_write(value);
      break;
    case 0x3C2:
      set_misc_output(value);
      break;
    case 0x3C4:
      sequencer_index_ = value & SEQUENCER_INDEX_BITS;
      break;
    case 0x3C5:
      set_sequencer(sequencer_index_, value);
      break;
    case 0x3C6:
      dac_mask_ = value;
      break;
    case 0x3C7:
      dac_read_index_ = value;
      dac_write_index_ = static_cast<std::uint8_t>(value + 1);
      dac_component_ = 0;
      dac_reading_ = true;
      break;
    case 0x3C8:
      dac_write_index_ = value;
      dac_component_ = 0;
      dac_reading_ = false;
      break;
    case 0x3C9:
      dac_data_write(value);
      break;
    case 0x3CE:
      graphics_index_ = value & GRAPHICS_INDEX_BITS;
      break;
    case 0x3CF:
      set_graphics(graphics_index_, value);
      break;
    case 0x3B4:
    case 0x3D4:
      if (crtc_at(port)) crtc_index_ = value & CRTC_INDEX_BITS;
      break;
    case 0x3B5:
    case 0x3D5:
      if (crtc_at(port)) crtc_port_write(value);
      break;
    case 0x3BA:
    case 0x3DA:
      if (crtc_at(port)) feature_control_ = value & 0x03;
      break;
    default:
      break;
  }
}

std::uint8_t Vga::port_in(std::uint16_t port) {
  switch (port) {
    case 0x3C0:
      return attribute_index_;
    case 0x3C1:
      return attribute(attribute_index_ & 0x1F);
    case 0x3C2:
      return 0x70;  // Input Status 0: switch sense and feature inputs high, no CRT interrupt
    case 0x3C4:
      return sequencer_index_;
    case 0x3C5:
      return sequencer(sequencer_index_);
    case 0x3C6:
      return dac_mask_;
    case 0x3C7:
      return dac_reading_ ? 0x03 : 0x00;
    case 0x3C8:
      return dac_write_index_;
    case 0x3C9:
      return dac_data_read();
    case 0x3CA:
      return feature_control_;
    case 0x3CC:
      return misc_output_;
    case 0x3CE:
      return graphics_index_;
    case 0x3CF:
      return graphics(graphics_index_);
    case 0x3B4:
    case 0x3D4:
      return crtc_at(port) ? crtc_index_ : 0xFF;
    case 0x3B5:
    case 0x3D5:
      return crtc_at(port) ? crtc(crtc_index_) : 0xFF;
    case 0x3BA:
    case 0x3DA:
      return crtc_at(port) ? input_status_1() : 0xFF;
    default:
      return 0xFF;
  }
}

}  // namespace pc
