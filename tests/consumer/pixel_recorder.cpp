// pixel_recorder: a machine of the program's own, attached to the door in place of the PC. It
// prints every operation it is given and counts them by kind, and passes each on to the machine
// behind it, or to nothing. One PUT_PIXEL is made through a recorder that passes its operations
// on to the PC and grants every run, and one through a recorder that passes them to nothing and
// refuses every run: the first pixel is on the screen, the second is not.
#include <vga_graphics/platform.hpp>
#include <vga_graphics/run.hpp>
#include <vga_graphics/vga_graphics.hpp>

#include <cstdint>
#include <cstdio>

namespace {

namespace platform = VGA_GRAPHICS::platform;
using VGA_GRAPHICS::COLOR;

class Recorder final : public platform::Machine {
 public:
  // `behind` is the machine the operations are passed on to; nullptr for none.
  Recorder(platform::Machine* behind, bool grants) : behind_(behind), grants_(grants) {}

  void port_out(std::uint16_t port, std::uint8_t value) override {
    ++port_writes_;
    std::printf("  port_out %03X %02X\n", unsigned{port}, unsigned{value});
    if (behind_) behind_->port_out(port, value);
  }
  void real_mode_interrupt(std::uint8_t vector, platform::REGISTER_SET& registers) override {
    ++interrupts_;
    std::printf("  real_mode_interrupt %02X\n", unsigned{vector});
    if (behind_) behind_->real_mode_interrupt(vector, registers);
  }
  std::uint8_t video_read(std::uint32_t address) override {
    ++video_reads_;
    const std::uint8_t value = behind_ ? behind_->video_read(address) : 0;
    std::printf("  video_read %05X -> %02X\n", unsigned{address}, unsigned{value});
    return value;
  }
  void video_write(std::uint32_t address, std::uint8_t value) override {
    ++video_writes_;
    std::printf("  video_write %05X %02X\n", unsigned{address}, unsigned{value});
    if (behind_) behind_->video_write(address, value);
  }
  std::uint8_t conventional_read(std::uint32_t address) override {
    ++memory_;
    return behind_ ? behind_->conventional_read(address) : 0;
  }
  void conventional_copy_in(std::uint32_t address, std::size_t length, void* buffer) override {
    ++memory_;
    if (behind_) behind_->conventional_copy_in(address, length, buffer);
  }
  void conventional_copy_out(const void* buffer, std::size_t length,
                             std::uint32_t address) override {
    ++memory_;
    if (behind_) behind_->conventional_copy_out(buffer, length, address);
  }
  platform::TransferBuffer transfer_buffer() const override {
    return behind_ ? behind_->transfer_buffer() : platform::TransferBuffer{};
  }

  void print_counts() const {
    std::printf(
        "  %u port writes, %u video reads, %u video writes, %u BIOS calls, %u memory reads and "
        "copies\n",
        port_writes_, video_reads_, video_writes_, interrupts_, memory_);
    std::printf("  runs asked %u, granted %u of %u operations, %u made in them\n", runs_asked_,
                runs_granted_, granted_operations_, made_in_runs_);
  }

 private:
  // A granted run's operations come through the granted entries: this machine makes them as its
  // ordinary ones, which is the same effect by construction.
  bool grant_run(std::uint32_t operations) override {
    ++runs_asked_;
    if (!grants_) return false;
    ++runs_granted_;
    granted_operations_ += operations;
    return true;
  }
  void granted_port_out(std::uint16_t port, std::uint8_t value) override {
    ++made_in_runs_;
    port_out(port, value);
  }
  std::uint8_t granted_video_read(std::uint32_t address) override {
    ++made_in_runs_;
    return video_read(address);
  }
  void granted_video_write(std::uint32_t address, std::uint8_t value) override {
    ++made_in_runs_;
    video_write(address, value);
  }

  platform::Machine* behind_;
  bool grants_;
  unsigned port_writes_ = 0, video_reads_ = 0, video_writes_ = 0, interrupts_ = 0, memory_ = 0;
  unsigned runs_asked_ = 0, runs_granted_ = 0, granted_operations_ = 0, made_in_runs_ = 0;
};

// Attaches `machine` for as long as it lives, and then again the machine attached before.
class Attached {
 public:
  explicit Attached(platform::Machine& machine) : before_(platform::attached()) {
    platform::attach(&machine);
  }
  ~Attached() { platform::attach(&before_); }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

 private:
  platform::Machine& before_;
};

void record_put_pixel(Recorder& recorder, std::int32_t x, std::int32_t y, COLOR color) {
  {
    const Attached attached(recorder);
    VGA_GRAPHICS::PUT_PIXEL(x, y, color);
  }
  recorder.print_counts();
}

void PIXEL_RECORDER() {
  VGA_GRAPHICS::INIT_VGA();  // on the PC that frontend::run attached
  VGA_GRAPHICS::CLEAR_SCREEN(COLOR::BLACK);

  std::puts("PUT_PIXEL(13, 2, LIGHT_RED), passed on to the PC, runs granted:");
  Recorder to_the_pc(&platform::attached(), true);
  record_put_pixel(to_the_pc, 13, 2, COLOR::LIGHT_RED);

  std::puts("PUT_PIXEL(600, 400, YELLOW), passed on to nothing, runs refused:");
  Recorder to_nothing(nullptr, false);
  record_put_pixel(to_nothing, 600, 400, COLOR::YELLOW);

  static_cast<void>(VGA_GRAPHICS::GET_KEY());
  VGA_GRAPHICS::CLOSE_VGA();
}

}  // namespace

int main() { return frontend::run(PIXEL_RECORDER); }
