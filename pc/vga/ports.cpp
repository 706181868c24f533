// The VGA adapter's I/O ports: index and data ports, the attribute controller's flip-flop, the
// CRT controller's write protection and Input Status 1.
#include "pc/vga/vga.hpp"

namespace pc {

using namespace vga;

namespace {

// Input Status 1: a cycle of 64 reads, the last 8 in vertical retrace.
constexpr std::uint32_t STATUS_CYCLE = 64;
constexpr std::uint32_t STATUS_RETRACE_READS = 8;

}  // namespace

// The CRT controller and Input Status 1 answer at 3Dxh or 3Bxh as Misc Output bit 0 says.
bool Vga::crtc_at(std::uint16_t port) const {
  return ((port & 0xFFF0u) == COLOUR_BLOCK) ==
         ((registers_.general.misc_output & MISC_COLOUR_IO) != 0);
}

void Vga::attribute_port_write(std::uint8_t value) {
  Registers& r = registers_;
  if (!r.attribute.flip_flop) {
    r.attribute.index = value & ATTR_ADDRESS_BITS;
    r.attribute.flip_flop = true;
    return;
  }
  r.attribute.flip_flop = false;
  const auto index = static_cast<std::uint8_t>(r.attribute.index & ATTR_ADDRESS_INDEX);
  // While the display owns the palette (address source set) the processor cannot load it.
  if (index < ATTR_PALETTE_COUNT && (r.attribute.index & ATTR_PALETTE_ADDRESS_SOURCE)) return;
  set_attribute(index, value);
}

void Vga::crtc_port_write(std::uint8_t value) {
  Registers& r = registers_;
  // CRTC 11h bit 7 protects the horizontal and vertical timing registers 00h-07h, except the
  // line compare bit 8 in 07h bit 4.
  if (r.crtc.index <= CRTC_LAST_PROTECTED &&
      (r.crtc.file[CRTC_VERTICAL_RETRACE_END] & RETRACE_END_PROTECT)) {
    if (r.crtc.index == CRTC_OVERFLOW) {
      std::uint32_t& overflow = r.crtc.file[CRTC_OVERFLOW];
      overflow =
          (overflow & ~std::uint32_t{OVERFLOW_LINE_COMPARE_8}) | (value & OVERFLOW_LINE_COMPARE_8);
    }
    return;
  }
  set_crtc(static_cast<std::uint8_t>(r.crtc.index), value);
}

std::uint8_t Vga::input_status_1() {
  registers_.attribute.flip_flop = false;
  const std::uint32_t phase = registers_.general.status_reads++ % STATUS_CYCLE;
  if (phase >= STATUS_CYCLE - STATUS_RETRACE_READS) {
    return STATUS_VERTICAL_RETRACE | STATUS_DISPLAY_DISABLED;
  }
  return static_cast<std::uint8_t>(phase & STATUS_DISPLAY_DISABLED);
}

// The ports that vga.hpp does not handle inline.
void Vga::port_out_other(std::uint16_t port, std::uint8_t value) {
  Registers& r = registers_;
  switch (port) {
    case ATTR_ADDRESS:
      attribute_port_write(value);
      break;
    case MISC_OUTPUT_WRITE:
      set_misc_output(value);
      break;
    case DAC_PEL_MASK:
      r.dac.mask = value;
      break;
    case DAC_READ_INDEX:
      r.dac.read_index = value;
      r.dac.write_index = static_cast<std::uint8_t>(value + 1);
      r.dac.component = 0;
      r.dac.reading = true;
      break;
    case DAC_WRITE_INDEX:
      r.dac.write_index = value;
      r.dac.component = 0;
      r.dac.reading = false;
      break;
    case DAC_DATA:
      dac_data_write(value);
      break;
    case CRTC_INDEX_MONO:
    case CRTC_INDEX_COLOUR:
      if (crtc_at(port)) r.crtc.index = value & CRTC_INDEX_BITS;
      break;
    case CRTC_DATA_MONO:
    case CRTC_DATA_COLOUR:
      if (crtc_at(port)) crtc_port_write(value);
      break;
    case INPUT_STATUS_1_MONO:  // writes: Feature Control
    case INPUT_STATUS_1_COLOUR:
      if (crtc_at(port)) r.general.feature_control = value & FEATURE_CONTROL_BITS;
      break;
    default:
      break;
  }
}

std::uint8_t Vga::port_in(std::uint16_t port) {
  const Registers& r = registers_;
  switch (port) {
    case ATTR_ADDRESS:
      return static_cast<std::uint8_t>(r.attribute.index);
    case ATTR_DATA_READ:
      return attribute(static_cast<std::uint8_t>(r.attribute.index & ATTR_ADDRESS_INDEX));
    case INPUT_STATUS_0:
      return INPUT_STATUS_0_VALUE;  // no CRT interrupt
    case SEQ_INDEX:
      return static_cast<std::uint8_t>(r.sequencer.index);
    case SEQ_DATA:
      return sequencer(static_cast<std::uint8_t>(r.sequencer.index));
    case DAC_PEL_MASK:
      return static_cast<std::uint8_t>(r.dac.mask);
    case DAC_READ_INDEX:
      return r.dac.reading ? DAC_STATE_READING : DAC_STATE_WRITING;
    case DAC_WRITE_INDEX:
      return r.dac.write_index;
    case DAC_DATA:
      return dac_data_read();
    case FEATURE_CONTROL_READ:
      return static_cast<std::uint8_t>(r.general.feature_control);
    case MISC_OUTPUT_READ:
      return static_cast<std::uint8_t>(r.general.misc_output);
    case GC_INDEX:
      return static_cast<std::uint8_t>(r.graphics.index);
    case GC_DATA:
      return graphics(static_cast<std::uint8_t>(r.graphics.index));
    case CRTC_INDEX_MONO:
    case CRTC_INDEX_COLOUR:
      return crtc_at(port) ? static_cast<std::uint8_t>(r.crtc.index) : 0xFF;
    case CRTC_DATA_MONO:
    case CRTC_DATA_COLOUR:
      return crtc_at(port) ? crtc(static_cast<std::uint8_t>(r.crtc.index)) : 0xFF;
    case INPUT_STATUS_1_MONO:
    case INPUT_STATUS_1_COLOUR:
      return crtc_at(port) ? input_status_1() : 0xFF;
    default:
      return 0xFF;
  }
}

}  // namespace pc
