// The door serves whatever machine is attached. A program that links the modelled PC attaches a
// machine of its own, or one that passes the PC's binding as its own, granting runs or refusing
// them: every operation of the library must reach that machine, in order, with the library's
// values, and nothing of it the PC behind it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "library_state.hpp"
#include "pc/pc.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;
namespace platform = VGA_GRAPHICS::platform;

std::string hex(unsigned value, int digits) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    text[static_cast<std::size_t>(i)] = DIGITS[value & 15];
  return text;
}

// A machine of the test's own: every operation it is given, ordinary or granted, becomes a line,
// and is then made on a PC of its own that the library never sees. It grants every run, or none.
class Recorder : public platform::Machine {
 public:
  std::vector<std::string> lines;
  std::uint32_t runs = 0;

  void port_out(std::uint16_t port, std::uint8_t value) override {
    lines.push_back("out " + hex(port, 4) + " " + hex(value, 2));
    pc_.port_out(port, value);
  }
  void real_mode_interrupt(std::uint8_t vector, platform::REGISTER_SET& registers) override {
    lines.push_back("int " + hex(vector, 2));
    pc_.real_mode_interrupt(vector, registers);
  }
  std::uint8_t video_read(std::uint32_t address) override {
    const std::uint8_t value = pc_.video_read(address);
    lines.push_back("read " + hex(address, 5) + " " + hex(value, 2));
    return value;
  }
  void video_write(std::uint32_t address, std::uint8_t value) override {
    lines.push_back("write " + hex(address, 5) + " " + hex(value, 2));
    pc_.video_write(address, value);
  }
  std::uint8_t conventional_read(std::uint32_t address) override {
    return pc_.conventional_read(address);
  }
  void conventional_copy_in(std::uint32_t address, std::size_t length, void* buffer) override {
    pc_.conventional_copy_in(address, length, buffer);
  }
  void conventional_copy_out(const void* buffer, std::size_t length,
                             std::uint32_t address) override {
    pc_.conventional_copy_out(buffer, length, address);
  }
  platform::TransferBuffer transfer_buffer() const override { return pc_.transfer_buffer(); }

  pc::Pc& pc() { return pc_; }

 protected:
  explicit Recorder(bool grants) : grants_(grants) {}
  Recorder(bool grants, const platform::Binding& claimed) : Machine(claimed), grants_(grants) {}

 private:
  bool grant_run(std::uint32_t) override {
    if (grants_) ++runs;
    return grants_;
  }
  void granted_port_out(std::uint16_t port, std::uint8_t value) override { port_out(port, value); }
  std::uint8_t granted_video_read(std::uint32_t address) override { return video_read(address); }
  void granted_video_write(std::uint32_t address, std::uint8_t value) override {
    video_write(address, value);
  }

  bool grants_;
  pc::Pc pc_;
};

// Made with the default constructor: no binding.
class OwnMachine final : public Recorder {
 public:
  explicit OwnMachine(bool grants) : Recorder(grants) {}
};

// Made with the binding compiled for the PC, as if it were one.
class ClaimingMachine final : public Recorder {
 public:
  explicit ClaimingMachine(bool grants) : Recorder(grants, pc::binding()) {}
};

struct Case {
  const char* name;
  bool claims;  // passes the PC's binding
  bool grants;
};

class Door : public ::testing::TestWithParam<Case> {
 protected:
  Door() {
    VGA_GRAPHICS::detail::reset_library_state();
    if (GetParam().claims) {
      machine_.emplace<ClaimingMachine>(GetParam().grants);
    } else {
      machine_.emplace<OwnMachine>(GetParam().grants);
    }
    platform::attach(&recorder());
  }
  ~Door() override {
    platform::attach(nullptr);
    VGA_GRAPHICS::detail::reset_library_state();
  }
  Recorder& recorder() {
    return machine_.index() == 0 ? static_cast<Recorder&>(std::get<0>(machine_))
                                 : static_cast<Recorder&>(std::get<1>(machine_));
  }

 private:
  std::variant<OwnMachine, ClaimingMachine> machine_{std::in_place_index<0>, false};
};

// PUT_PIXEL(13, 2, c): Set/Reset, Enable Set/Reset on, Bit Mask 04h for pixel 13, the latch read
// and the write at A00A1h (80 * 2 + 13 / 8), Enable Set/Reset off: 8 port writes, 1 video read,
// 1 video write, every one at this machine.
TEST_P(Door, TheMachineAttachedSeesEveryOperationOfPutPixel) {
  INIT_VGA();
  recorder().pc().vga().set_plane_byte(0, 0xA1, 0x5A);  // plane 0 at A00A1h: what the read returns
  recorder().lines.clear();
  const std::uint32_t runs_before = recorder().runs;
  PUT_PIXEL(13, 2, COLOR::LIGHT_RED);
  const std::vector<std::string> expected = {
      "out 03CE 00", "out 03CF 0C",   "out 03CE 01",    "out 03CF FF", "out 03CE 08",
      "out 03CF 04", "read A00A1 5A", "write A00A1 FF", "out 03CE 01", "out 03CF 00"};
  EXPECT_EQ(recorder().lines, expected);
  EXPECT_EQ(recorder().runs - runs_before, GetParam().grants ? 1u : 0u);
  // It reached the machine's own PC: pixel 13 of row 2 is light red (1100b) in its planes.
  const pc::Vga& vga = recorder().pc().vga();
  for (int plane = 0; plane < 4; ++plane) {
    EXPECT_EQ((vga.plane_byte(plane, 0xA1) & 0x04) != 0, ((0x0C >> plane) & 1) != 0) << plane;
  }
}

// GET_PIXEL's reads come back from this machine, in runs or not.
TEST_P(Door, TheMachineAttachedAnswersGetPixel) {
  INIT_VGA();
  pc::Vga& vga = recorder().pc().vga();
  for (int plane = 0; plane < 4; ++plane) {
    vga.set_plane_byte(plane, 0xA1, (0x0B >> plane) & 1 ? 0x04 : 0xFB);  // pixel 13: 1011b
  }
  recorder().lines.clear();
  EXPECT_EQ(GET_PIXEL(13, 2), COLOR::LIGHT_CYAN);
  const std::vector<std::string> expected = {
      "out 03CE 08",   "out 03CF FF", "out 03CE 04",   "out 03CF 03",  "read A00A1 04",
      "out 03CE 04",   "out 03CF 02", "read A00A1 FB", "out 03CE 04",  "out 03CF 01",
      "read A00A1 04", "out 03CE 04", "out 03CF 00",   "read A00A1 04"};
  EXPECT_EQ(recorder().lines, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, Door,
    ::testing::Values(Case{"Own", false, false}, Case{"OwnGranting", false, true},
                      Case{"Claiming", true, false}, Case{"ClaimingGranting", true, true}),
    [](const ::testing::TestParamInfo<Case>& machine) { return std::string(machine.param.name); });

}  // namespace
