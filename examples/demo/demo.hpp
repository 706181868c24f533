// vga_demo's main procedure (demo.cpp), for the programs that run it: its own executable
// (main.cpp) and the web page's.
#pragma once

namespace demo {

// The tour of the library: four screens, each left with a key; Escape ends it on any of them.
void VGA_DEMO();

}  // namespace demo
