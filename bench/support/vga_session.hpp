// A powered-on modelled PC attached to the platform operations, for the benchmarks.
#pragma once

#include "pc/pc.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace bench {

// The machine attached for the session's lifetime; with `vga_mode` the library's VGA mode is on
// between construction and destruction.
class VgaSession {
 public:
  explicit VgaSession(bool vga_mode = true) : vga_mode_(vga_mode) {
    VGA_GRAPHICS::platform::attach(&machine_);
    if (vga_mode_) VGA_GRAPHICS::INIT_VGA();
  }
  ~VgaSession() {
    if (vga_mode_) VGA_GRAPHICS::CLOSE_VGA();
    VGA_GRAPHICS::platform::attach(nullptr);
  }
  VgaSession(const VgaSession&) = delete;
  VgaSession& operator=(const VgaSession&) = delete;

  pc::Pc& machine() { return machine_; }

 private:
  pc::Pc machine_;
  bool vga_mode_;
};

}  // namespace bench
