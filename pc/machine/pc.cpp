// The modelled PC's platform operations and memory map.
#include "pc/pc.hpp"

#include <cstring>

namespace pc {

Pc::Pc(const MachineConfig& config) : config_(config), memory_(MEMORY_SIZE, 0) {
  if (config_.transfer_buffer_size > MAX_TRANSFER_BUFFER) {
    config_.transfer_buffer_size = MAX_TRANSFER_BUFFER;
  }
  power_on();
}

// ---- Memory map -------------------------------------------------------------------------------

std::uint8_t Pc::memory_read(std::uint32_t address) {
  if (address >= MEMORY_SIZE) return 0xFF;
  if (address >= 0xA0000 && address < VIDEO_ROM) {
    return vga_.decodes(address) ? vga_.read(address) : 0xFF;
  }
  return memory_[address];
}

void Pc::memory_write(std::uint32_t address, std::uint8_t value) {
  if (address >= VIDEO_ROM) return;  // ROM, and open bus above 1 MB
  if (address >= 0xA0000) {
    if (vga_.decodes(address)) vga_.write(address, value);
    return;
  }
  memory_[address] = value;
}

// ---- Platform operations ----------------------------------------------------------------------

void Pc::port_out(std::uint16_t port, std::uint8_t value) {
  if (trace_) trace_->out(port, value);
  vga_.port_out(port, value);
  tick();
}

void Pc::real_mode_interrupt(std::uint8_t vector, REGISTER_SET& registers) {
  const REGISTER_SET in = registers;
  switch (vector) {
    case 0x10:
      video_bios(registers);
      break;
    case 0x16:
      keyboard_bios(registers);
      break;
    default:
      break;  // no handler: the IRET stub leaves everything as it was
  }
  if (trace_) trace_->interrupt(vector, in, registers);
  tick();
}

std::uint8_t Pc::video_read(std::uint32_t address) {
  const std::uint8_t value = vga_.read(address);
  if (trace_) trace_->read(address, value);
  tick();
  return value;
}

void Pc::video_write(std::uint32_t address, std::uint8_t value) {
  if (trace_) trace_->write(address, value);
  vga_.write(address, value);
  tick();
}

std::uint8_t Pc::conventional_read(std::uint32_t address) {
  const std::uint8_t value = memory_read(address);
  if (trace_) trace_->cread(address, value);
  return value;
}

void Pc::conventional_copy_in(std::uint32_t address, std::size_t length, void* buffer) {
  if (trace_) trace_->copyin(address, length);
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t at = std::uint64_t{address} + i;
    bytes[i] = at < MEMORY_SIZE ? memory_read(static_cast<std::uint32_t>(at)) : 0xFF;
  }
}

void Pc::conventional_copy_out(const void* buffer, std::size_t length, std::uint32_t address) {
  if (trace_) trace_->copyout(address, length);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t at = std::uint64_t{address} + i;
    if (at >= MEMORY_SIZE) break;
    memory_write(static_cast<std::uint32_t>(at), bytes[i]);
  }
}

TransferBuffer Pc::transfer_buffer() const {
  return {TRANSFER_BUFFER_ADDRESS, config_.transfer_buffer_size};
}

}  // namespace pc
