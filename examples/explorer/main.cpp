// mandelbrot_explorer: the explorer, run on the machine the environment describes, with its own
// setting VGA_EXPLORER_VIEW.
#include "explorer/explorer.hpp"
#include "vga_graphics/run.hpp"

int main() { return frontend::run(explorer::MANDELBROT_EXPLORER, explorer::SETTINGS); }
