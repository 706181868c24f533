// mandelbrot_explorer's main procedure (explorer.cpp), for the programs that run it: its own
// executable (main.cpp) and the web page's.
#pragma once

namespace explorer {

// The viewer's picture at any window of the complex plane, moved and zoomed by the keys until
// Escape.
void MANDELBROT_EXPLORER();

}  // namespace explorer
