// Finding and loading the window module, the part of the window front end that links SDL2.
//
// Where it is looked for, by where the running executable is:
//   - an executable inside the build tree that built the module (the project's own build, or a
//     project that added this one with add_subdirectory): the module as that build made it;
//   - any other: <lib>/vga_graphics/ where <lib> is to the executable's directory what an
//     install's lib directory is to its bin directory (<prefix>/lib beside <prefix>/bin), then
//     the install location this build was configured for.
// It is loaded once, and stays loaded for the rest of the process.
#pragma once

#include <cstddef>
#include <string>

#include "output/message.hpp"
#include "window/screen.hpp"

namespace frontend {

// The room a reason the window cannot open takes in its message, which says before it that the
// window was asked for and after it how to run without one.
inline constexpr std::size_t REASON_MAX = MESSAGE_MAX - 64;

// The loaded module, or nullptr with the reason, one line, in `why`.
const ScreenModule* load_window_module(std::string& why);

}  // namespace frontend
