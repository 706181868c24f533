// mandelbrot_explorer's main procedure (explorer.cpp), for the programs that run it: its own
// executable (main.cpp) and the web page's; the setting it takes; its keys.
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

// What the keys do, for the help screen and the page: the keys as a person reads them, what
// they do, and their names in VGA_KEYS (separated by spaces).
struct KeyHelp {
  const char* keys;
  const char* does;
  const char* names;
};
extern const std::span<const KeyHelp> KEYS;

}  // namespace explorer
