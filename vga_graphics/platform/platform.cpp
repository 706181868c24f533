// The platform door: which machine the platform operations reach.
#include "vga_graphics/platform.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace VGA_GRAPHICS::platform {
namespace {

// Stands in while no machine is attached, so that the operations need no null test.
class Unattached final : public Machine {
 public:
  void port_out(std::uint16_t, std::uint8_t) override { fail(); }
  void real_mode_interrupt(std::uint8_t, REGISTER_SET&) override { fail(); }
  std::uint8_t video_read(std::uint32_t) override { fail(); }
  void video_write(std::uint32_t, std::uint8_t) override { fail(); }
  std::uint8_t conventional_read(std::uint32_t) override { fail(); }
  void conventional_copy_in(std::uint32_t, std::size_t, void*) override { fail(); }
  void conventional_copy_out(const void*, std::size_t, std::uint32_t) override { fail(); }
  TransferBuffer transfer_buffer() const override { fail(); }

 private:
  [[noreturn]] static void fail() {
    throw std::logic_error("no machine is attached to the platform operations");
  }
};

Unattached unattached;

}  // namespace

namespace detail {
Machine* machine = &unattached;

void broken_run(const char* what) noexcept {
  std::fprintf(stderr, "platform door: %s\n", what);
  std::fflush(stderr);
  std::abort();
}
}  // namespace detail

void attach(Machine* machine) noexcept { detail::machine = machine ? machine : &unattached; }

}  // namespace VGA_GRAPHICS::platform
