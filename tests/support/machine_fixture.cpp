#include "support/machine_fixture.hpp"

#include <random>

#include "library_state.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace test {

void reset_library_state() {
  namespace d = VGA_GRAPHICS::detail;
  d::VGA_ACTIVE = false;
  d::SAVED_MODE = 0;
  d::ENABLE_SET_RESET_ON = false;
  d::SAVED_PALETTE = {};
  d::FONT_TABLE = {};
}

MachineTest::MachineTest(const pc::MachineConfig& config) {
  reset_library_state();
  rebuild(config);
}

MachineTest::~MachineTest() {
  VGA_GRAPHICS::platform::attach(nullptr);
  reset_library_state();
}

void MachineTest::rebuild(const pc::MachineConfig& config) {
  VGA_GRAPHICS::platform::attach(nullptr);
  machine_ = std::make_unique<pc::Pc>(config);
  VGA_GRAPHICS::platform::attach(machine_.get());
}

void VgaModeTest::SetUp() { VGA_GRAPHICS::INIT_VGA(); }

void MachineTest::start_trace() {
  trace_.clear();
  machine_->set_trace(&trace_);
}

void MachineTest::stop_trace() { machine_->set_trace(nullptr); }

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
