// The Mandelbrot viewer: its main procedure, run on the machine the environment describes.
#include "frontends/run/run.hpp"
#include "mandelbrot/mandelbrot.hpp"

int main() { return frontend::run(mandelbrot::MANDELBROT); }
