// vga_demo: the tour of the library, run on the machine the environment describes.
#include "demo/demo.hpp"
#include "vga_graphics/run.hpp"

int main() { return frontend::run(demo::VGA_DEMO); }
