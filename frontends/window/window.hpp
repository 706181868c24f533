// The window front end: the adapter's picture live in an SDL2 window, and the window's key
// presses typed into the keyboard BIOS.
//
// The program's thread runs the program on the model, which only it touches; the window's
// thread owns everything SDL. In pieces:
//   host.cpp            the program's side: this entry, the host that serves the window
//   interrupt.hpp/.cpp  Ctrl+C while the window is open
//   mailbox.hpp         what the two threads hand each other
//   screen.hpp          the door between the host and the screen in the window module
//   window_module.*     finding and loading the window module
// and, in the window module (the only part that links SDL2, loaded when a window opens):
//   sdl_screen.cpp      the SDL window: events, presenting, fullscreen, screenshots
//   x11_watch.hpp/.cpp  a window destroyed from outside, as Xlib reports it
//   keymap.hpp/.cpp     SDL keys as keystroke words and shift flags; the window's own keys
//   placement.hpp/.cpp  where the picture goes in the window
#pragma once

#include <memory>

#include "pc/pc.hpp"
#include "shape.hpp"
#include "vga_graphics/run.hpp"

namespace frontend {

// Opens the window for `pc` on the display that `environment` names (DISPLAY, WAYLAND_DISPLAY),
// the picture sized in it as `scaling` says until Shift+F11 changes it. Throws Halt with
// exit_status::bad_setting and a one-line message when no display is available, the window
// module cannot be loaded or the window cannot be created.
std::unique_ptr<pc::Host> open_window(pc::Pc& pc, const Environment& environment,
                                      Scaling scaling = Scaling::fit);

}  // namespace frontend
