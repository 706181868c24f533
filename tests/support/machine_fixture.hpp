// Test fixture: a freshly powered-on modelled PC attached to the platform operations, the library
// out of VGA mode, and an in-memory trace of platform operations on request.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/pc.hpp"
#include "pc/trace.hpp"
#include "support/screen.hpp"

namespace test {

class MachineTest : public ::testing::Test {
 protected:
  MachineTest() : MachineTest(pc::MachineConfig{}) {}
  explicit MachineTest(const pc::MachineConfig& config);
  ~MachineTest() override;

  pc::Pc& machine() { return *machine_; }

  // Replaces the machine by a new one built from `config` (the library state is kept).
  void rebuild(const pc::MachineConfig& config);

  // Starts recording platform operations, discarding what was recorded before.
  void start_trace();
  void stop_trace();
  // The lines recorded since start_trace().
  const std::vector<std::string>& traced() const { return trace_.lines(); }

  // Pixel colour read straight from the four planes, bypassing the adapter's read logic.
  int pixel(int x, int y) const;
  // Sets a pixel straight in the planes, bypassing the write logic.
  void set_pixel(int x, int y, int colour);
  // The byte at `offset` of plane `plane`.
  std::uint8_t plane_byte(int plane, std::uint32_t offset) const;
  // A copy of the four planes.
  Screen screen() const;
  // Loads `planes` into the adapter, byte for byte.
  void set_screen(const Screen& planes);
  // Random bytes in every plane, so that a write that reaches a wrong pixel shows.
  void scramble(std::uint32_t seed);
  // Graphics Controller register `index` as the adapter holds it.
  std::uint8_t gc_register(std::uint8_t index) const { return machine_->vga().graphics(index); }

 private:
  std::unique_ptr<pc::Pc> machine_;
  pc::Trace trace_;
};

// The same machine with the library in VGA mode: INIT_VGA has run.
class VgaModeTest : public MachineTest {
 protected:
  void SetUp() override;
};

// Puts the library's VGA-mode state back to its program-start values.
void reset_library_state();

}  // namespace test
