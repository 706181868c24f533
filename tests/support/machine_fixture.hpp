// Test fixture: a freshly powered-on modelled PC attached to the platform operations behind a
// recording machine, the library out of VGA mode, and an in-memory trace of platform operations on
// request.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/pc.hpp"
#include "pc/trace.hpp"
#include "support/screen.hpp"
#include "vga_graphics/platform.hpp"

namespace test {

// Whether the fixture's machine grants runs of operations (VGA_GRAPHICS::platform::Run): every
// test that uses the fixture runs both ways, as <test> and <test>.refused (VGA_TEST_RUNS=refused).
enum class Runs { granted, refused };
Runs runs_under_test();

// The machine the fixture attaches: the modelled PC behind a recorder. Granting, it grants a run
// whenever the PC does and passes the run's operations on to the PC's run, recording every
// operation itself; refusing, it passes every operation on as it is, and the PC's own trace
// records. Either way the lines are the trace's. It checks that a granted run makes exactly the
// operations it was granted, and reports a miscount as a test failure.
class RecordingMachine final : public VGA_GRAPHICS::platform::Machine {
 public:
  RecordingMachine(pc::Pc& pc, Runs runs) : pc_(pc), runs_(runs) {}
  ~RecordingMachine() override { end_of_run(); }

  // Records every operation into `trace`, which the PC's own trace does while runs are refused;
  // nullptr stops.
  void record(pc::Trace* trace);
  // The runs granted so far.
  std::uint64_t granted_runs() const { return granted_runs_; }

  void port_out(std::uint16_t port, std::uint8_t value) override;
  void real_mode_interrupt(std::uint8_t vector,
                           VGA_GRAPHICS::platform::REGISTER_SET& registers) override;
  std::uint8_t video_read(std::uint32_t address) override;
  void video_write(std::uint32_t address, std::uint8_t value) override;
  std::uint8_t conventional_read(std::uint32_t address) override;
  void conventional_copy_in(std::uint32_t address, std::size_t length, void* buffer) override;
  void conventional_copy_out(const void* buffer, std::size_t length,
                             std::uint32_t address) override;
  VGA_GRAPHICS::platform::TransferBuffer transfer_buffer() const override;

 private:
  bool grant_run(std::uint32_t operations) override;
  void granted_port_out(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t granted_video_read(std::uint32_t address) override;
  void granted_video_write(std::uint32_t address, std::uint8_t value) override;
  // A granted operation: counts it against the run; false when the run has none left.
  bool made();
  // Any other operation, or the next run: the run before must have made all its operations.
  void end_of_run();

  pc::Pc& pc_;
  Runs runs_;
  pc::Trace* trace_ = nullptr;
  std::optional<VGA_GRAPHICS::platform::Run<pc::Pc>> run_;
  std::uint32_t asked_ = 0;
  std::uint32_t left_ = 0;
  std::uint64_t granted_runs_ = 0;
};

class MachineTest : public ::testing::Test {
 protected:
  MachineTest() : MachineTest(pc::MachineConfig{}) {}
  explicit MachineTest(const pc::MachineConfig& config);
  ~MachineTest() override;

  pc::Pc& machine() { return *machine_; }
  RecordingMachine& recorder() { return *recorder_; }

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
  std::unique_ptr<RecordingMachine> recorder_;
  pc::Trace trace_;
};

// The same machine with the library in VGA mode: INIT_VGA has run.
class VgaModeTest : public MachineTest {
 protected:
  void SetUp() override;
};

}  // namespace test
