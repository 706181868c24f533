// mandelbrot_explorer: the explorer, run on the machine the environment describes.
#include "explorer/explorer.hpp"
#include "vga_graphics/run.hpp"

int main() { return frontend::run(explorer::MANDELBROT_EXPLORER); }
