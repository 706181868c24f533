// The window front end: the adapter's picture live in an SDL2 window, and the window's key
// presses typed into the keyboard BIOS.
#pragma once

#include <memory>

#include "pc/pc.hpp"
#include "vga_graphics/run.hpp"

namespace frontend {

// Opens the window for `pc` on the display that `environment` names (DISPLAY, WAYLAND_DISPLAY).
// Throws Halt with exit_status::bad_setting and a one-line message when no display is available
// or the window cannot be created.
std::unique_ptr<pc::Host> open_window(pc::Pc& pc, const Environment& environment);

}  // namespace frontend
