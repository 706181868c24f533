// mandelbrot_explorer's main procedure (explorer.cpp), for the programs that run it: its own
// executable (main.cpp) and the web page's; and the setting it takes.
#pragma once

#include <span>

#include "vga_graphics/run.hpp"

namespace explorer {

// The viewer's picture at any window of the complex plane, moved and zoomed by the keys until
// Escape.
void MANDELBROT_EXPLORER();

// VGA_EXPLORER_VIEW (view= on the page): the view the explorer opens on, in the form the v key
// writes (view.hpp's view_text).
extern const std::span<const frontend::ProgramSetting> SETTINGS;

}  // namespace explorer
