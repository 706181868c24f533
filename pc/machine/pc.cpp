// The modelled PC's platform operations and memory map.
#include "pc/pc.hpp"

#include <algorithm>
#include <new>
#include <utility>

namespace pc {

Pc::Pc(const MachineConfig& config)
    : Machine(pc::binding()),
      config_(config),
      memory_(zeroed_memory()),
      mouse_(config.mouse_buttons) {
  if (config_.transfer_buffer_size > MAX_TRANSFER_BUFFER) {
    config_.transfer_buffer_size = MAX_TRANSFER_BUFFER;
  }
  power_on();
}

std::unique_ptr<std::uint8_t[], Pc::FreeMemory> Pc::zeroed_memory() {
  auto* memory = static_cast<std::uint8_t*>(std::calloc(MEMORY_SIZE, 1));
  if (memory == nullptr) throw std::bad_alloc();
  return std::unique_ptr<std::uint8_t[], FreeMemory>(memory);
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

void Pc::real_mode_interrupt(std::uint8_t vector, REGISTER_SET& registers) {
  const REGISTER_SET in = registers;
  switch (vector) {
    case 0x10:
      video_bios(registers);
      break;
    case 0x16:
      keyboard_bios(registers);
      break;
    case 0x33:
      mouse_bios(registers);
      break;
    default:
      break;  // no handler: the IRET stub leaves everything as it was
  }
  if (trace_) trace_->interrupt(vector, in, registers);
  count();
  if (std::exchange(idle_, false)) host_->idle(*this);
}

std::uint8_t Pc::conventional_read(std::uint32_t address) {
  reads_memory(address, 1);
  const std::uint8_t value = memory_read(address);
  if (trace_) trace_->cread(address, value);
  count();
  return value;
}

void Pc::conventional_copy_in(std::uint32_t address, std::size_t length, void* buffer) {
  reads_memory(address, length);
  if (trace_) trace_->copyin(address, length);
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t at = std::uint64_t{address} + i;
    bytes[i] = at < MEMORY_SIZE ? memory_read(static_cast<std::uint32_t>(at)) : 0xFF;
  }
  count();
}

void Pc::conventional_copy_out(const void* buffer, std::size_t length, std::uint32_t address) {
  if (trace_) trace_->copyout(address, length);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t at = std::uint64_t{address} + i;
    if (at >= MEMORY_SIZE) break;
    memory_write(static_cast<std::uint32_t>(at), bytes[i]);
  }
  count();
}

TransferBuffer Pc::transfer_buffer() const {
  return {TRANSFER_BUFFER_ADDRESS, config_.transfer_buffer_size};
}

// ---- The countdown, the trace and the clock ---------------------------------------------------

void Pc::set_trace(Trace* trace) { trace_ = trace; }

void Pc::countdown_ended() {
  counted_ += TICK_INTERVAL;
  countdown_ = TICK_INTERVAL;
  tick();
}

namespace {

// Whole timer ticks in `time`: 1 193 182 Hz / 65 536, computed without overflow for any time a
// run can last.
std::uint64_t ticks_in(std::chrono::nanoseconds time) {
  if (time.count() <= 0) return 0;
  const auto ns = static_cast<std::uint64_t>(time.count());
  const std::uint64_t high = ns / bios::TIMER_DIVISOR;
  const std::uint64_t low = ns % bios::TIMER_DIVISOR;
  const std::uint64_t scaled =
      high * bios::TIMER_CLOCK_HZ + low * bios::TIMER_CLOCK_HZ / bios::TIMER_DIVISOR;
  return scaled / 1'000'000'000u;
}

}  // namespace

void Pc::tick() {
  std::uint64_t elapsed = 1;
  if (host_) {
    if (const auto time = host_->real_time()) {
      const std::uint64_t now = ticks_in(*time);
      elapsed = now > real_time_ticks_ ? now - real_time_ticks_ : 0;
      real_time_ticks_ = std::max(now, real_time_ticks_);
    }
  }
  advance_clock(elapsed);
  if (host_) host_->tick(*this);
}

// Adds `ticks` to the count at 0040:006Ch as the timer interrupt does, setting the midnight flag
// when the count passes a day.
void Pc::advance_clock(std::uint64_t ticks) {
  if (ticks == 0) return;
  ticks_ += ticks;
  bios::DataArea bda = data_area();
  const std::uint64_t count = std::uint64_t{bda.doubleword(bios::TIMER_TICKS)} + ticks;
  if (count >= bios::TICKS_PER_DAY) bda.set_byte(bios::TIMER_MIDNIGHT, 1);
  bda.set_doubleword(bios::TIMER_TICKS, static_cast<std::uint32_t>(count % bios::TICKS_PER_DAY));
}

std::uint32_t Pc::timer_ticks() const { return data_area().doubleword(bios::TIMER_TICKS); }

void Pc::empty_poll(StopReason reason) {
  // Input came since the last such poll, or the script has some at a point still to come.
  const bool coming =
      std::exchange(input_since_poll_, false) || (!script_.empty() && script_.front().point != 0);
  const std::uint64_t now = operations();
  idle_polls_ = coming || now - last_empty_poll_ > IDLE_GAP ? 1 : idle_polls_ + 1;
  last_empty_poll_ = now;
  // After the operation (real_mode_interrupt): what the host gives is for the next one, not for
  // this poll, which has found nothing.
  idle_ = idle_polls_ >= IDLE_POLLS && host_ && host_->real_time();
  if (coming || (host_ && host_->real_time())) {  // or someone can still type
    polling_since_.reset();
    return;
  }
  if (!polling_since_) {
    polling_since_ = ticks_;
  } else if (ticks_ - *polling_since_ >= POLL_LIMIT_TICKS) {
    polling_since_.reset();
    throw Stop{reason};
  }
}

}  // namespace pc
