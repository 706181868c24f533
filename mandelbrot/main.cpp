// The Mandelbrot viewer: its main procedure, run on the machine the environment describes.
#include "mandelbrot/mandelbrot.hpp"
#include "vga_graphics/run.hpp"

int main() { return frontend::run(mandelbrot::MANDELBROT); }
