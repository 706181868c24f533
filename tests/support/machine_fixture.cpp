#include "support/machine_fixture.hpp"

#include <cstdlib>
#include <random>
#include <string_view>

#include "library_state.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace test {

MachineTest::MachineTest(const pc::MachineConfig& config) {
  VGA_GRAPHICS::detail::reset_library_state();
  rebuild(config);
}

MachineTest::~MachineTest() {
  VGA_GRAPHICS::platform::attach(nullptr);
  VGA_GRAPHICS::detail::reset_library_state();
}

void MachineTest::rebuild(const pc::MachineConfig& config) {
  VGA_GRAPHICS::platform::attach(nullptr);
  recorder_.reset();
  machine_ = std::make_unique<pc::Pc>(config);
  recorder_ = std::make_unique<RecordingMachine>(*machine_, runs_under_test());
  VGA_GRAPHICS::platform::attach(recorder_.get());
}

void VgaModeTest::SetUp() { VGA_GRAPHICS::INIT_VGA(); }

void MachineTest::start_trace() {
  trace_.clear();
  recorder_->record(&trace_);
}

void MachineTest::stop_trace() { recorder_->record(nullptr); }

Runs runs_under_test() {
  const char* runs = std::getenv("VGA_TEST_RUNS");
  return runs != nullptr && std::string_view(runs) == "refused" ? Runs::refused : Runs::granted;
}

// ---- The recording machine ----------------------------------------------------------------------

void RecordingMachine::record(pc::Trace* trace) {
  end_of_run();
  if (runs_ == Runs::refused) {
    pc_.set_trace(trace);
  } else {
    trace_ = trace;
  }
}

void RecordingMachine::end_of_run() {
  if (run_ && left_ != 0) {
    ADD_FAILURE() << "a run of " << asked_ << " granted operations ended after " << asked_ - left_;
    // Make the rest, so that the PC's run ends as granted and its count stays right.
    while (left_ != 0) {
      run_->port_out(0x80, 0);  // a port no adapter decodes
      --left_;
    }
  }
  run_.reset();
}

bool RecordingMachine::grant_run(std::uint32_t operations) {
  end_of_run();
  if (runs_ == Runs::refused) return false;
  run_.emplace(pc_, operations);
  if (!*run_) {
    run_.reset();
    return false;
  }
  asked_ = left_ = operations;
  ++granted_runs_;
  return true;
}

bool RecordingMachine::made() {
  if (!run_ || left_ == 0) {
    ADD_FAILURE() << "an operation past a granted run of " << asked_;
    return false;
  }
  --left_;
  return true;
}

void RecordingMachine::granted_port_out(std::uint16_t port, std::uint8_t value) {
  if (trace_) trace_->out(port, value);
  if (made()) {
    run_->port_out(port, value);
  } else {
    pc_.port_out(port, value);
  }
  if (left_ == 0) run_.reset();
}

std::uint8_t RecordingMachine::granted_video_read(std::uint32_t address) {
  const std::uint8_t value = made() ? run_->video_read(address) : pc_.video_read(address);
  if (trace_) trace_->read(address, value);
  if (left_ == 0) run_.reset();
  return value;
}

void RecordingMachine::granted_video_write(std::uint32_t address, std::uint8_t value) {
  if (trace_) trace_->write(address, value);
  if (made()) {
    run_->video_write(address, value);
  } else {
    pc_.video_write(address, value);
  }
  if (left_ == 0) run_.reset();
}

void RecordingMachine::port_out(std::uint16_t port, std::uint8_t value) {
  end_of_run();
  if (trace_) trace_->out(port, value);
  pc_.port_out(port, value);
}

void RecordingMachine::real_mode_interrupt(std::uint8_t vector,
                                           VGA_GRAPHICS::platform::REGISTER_SET& registers) {
  end_of_run();
  const VGA_GRAPHICS::platform::REGISTER_SET in = registers;
  pc_.real_mode_interrupt(vector, registers);
  if (trace_) trace_->interrupt(vector, in, registers);
}

std::uint8_t RecordingMachine::video_read(std::uint32_t address) {
  end_of_run();
  const std::uint8_t value = pc_.video_read(address);
  if (trace_) trace_->read(address, value);
  return value;
}

void RecordingMachine::video_write(std::uint32_t address, std::uint8_t value) {
  end_of_run();
  if (trace_) trace_->write(address, value);
  pc_.video_write(address, value);
}

std::uint8_t RecordingMachine::conventional_read(std::uint32_t address) {
  end_of_run();
  const std::uint8_t value = pc_.conventional_read(address);
  if (trace_) trace_->cread(address, value);
  return value;
}

void RecordingMachine::conventional_copy_in(std::uint32_t address, std::size_t length,
                                            void* buffer) {
  end_of_run();
  if (trace_) trace_->copyin(address, length);
  pc_.conventional_copy_in(address, length, buffer);
}

void RecordingMachine::conventional_copy_out(const void* buffer, std::size_t length,
                                             std::uint32_t address) {
  end_of_run();
  if (trace_) trace_->copyout(address, length);
  pc_.conventional_copy_out(buffer, length, address);
}

VGA_GRAPHICS::platform::TransferBuffer RecordingMachine::transfer_buffer() const {
  return pc_.transfer_buffer();
}

int MachineTest::pixel(int x, int y) const {
  const auto offset = static_cast<std::uint32_t>(y * 80 + x / 8);
  const unsigned bit = 7u - static_cast<unsigned>(x % 8);
  int colour = 0;
  for (int plane = 0; plane < 4; ++plane) {
    colour |= ((machine_->vga().plane_byte(plane, offset) >> bit) & 1) << plane;
  }
  return colour;
}

void MachineTest::set_pixel(int x, int y, int colour) {
  const auto offset = static_cast<std::uint32_t>(y * 80 + x / 8);
  const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
  for (int plane = 0; plane < 4; ++plane) {
    std::uint8_t byte = machine_->vga().plane_byte(plane, offset);
    byte = static_cast<std::uint8_t>((colour >> plane) & 1 ? byte | bit : byte & ~bit);
    machine_->vga().set_plane_byte(plane, offset, byte);
  }
}

std::uint8_t MachineTest::plane_byte(int plane, std::uint32_t offset) const {
  return machine_->vga().plane_byte(plane, offset);
}

Screen MachineTest::screen() const {
  Screen copy;
  for (int plane = 0; plane < 4; ++plane) {
    for (std::uint32_t offset = 0; offset < PLANE_BYTES; ++offset) {
      copy.bytes[static_cast<std::size_t>(plane) * PLANE_BYTES + offset] =
          plane_byte(plane, offset);
    }
  }
  return copy;
}

void MachineTest::set_screen(const Screen& planes) {
  for (int plane = 0; plane < 4; ++plane) {
    for (std::uint32_t offset = 0; offset < PLANE_BYTES; ++offset) {
      machine_->vga().set_plane_byte(plane, offset, planes.at(plane, offset));
    }
  }
}

void MachineTest::scramble(std::uint32_t seed) {
  std::mt19937 generator(seed);
  for (int plane = 0; plane < 4; ++plane) {
    for (std::uint32_t offset = 0; offset < PLANE_BYTES; ++offset) {
      machine_->vga().set_plane_byte(plane, offset, static_cast<std::uint8_t>(generator() & 0xFF));
    }
  }
}

}  // namespace test
