// The viewer's hot path: the whole DRAW_MANDELBROT on the modelled PC, the picture's arithmetic
// alone, and the product kernel, through doubles only (Portable) and through the x87 (X87).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "mandelbrot/mandelbrot.hpp"
#include "pc/pc.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

constexpr float RE_MIN = -2.2f, RE_MAX = 1.2f, IM_MIN = -1.6f, IM_MAX = 1.6f;

// The whole picture: 307200 points, 307200 PUT_PIXEL calls on a headless machine.
void BM_DrawMandelbrot(benchmark::State& state) {
  pc::Pc machine;
  VGA_GRAPHICS::platform::attach(&machine);
  VGA_GRAPHICS::INIT_VGA();
  for (auto _ : state) mandelbrot::DRAW_MANDELBROT(RE_MIN, RE_MAX, IM_MIN, IM_MAX);
  VGA_GRAPHICS::CLOSE_VGA();
  VGA_GRAPHICS::platform::attach(nullptr);
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_DrawMandelbrot)->Unit(benchmark::kMillisecond);

// The picture's escape counts without drawing them.
template <class Arithmetic>
void BM_PictureCounts(benchmark::State& state) {
  std::int64_t iterations = 0;
  for (auto _ : state) {
    mandelbrot::for_each_point<Arithmetic>(RE_MIN, RE_MAX, IM_MIN, IM_MAX,
                                           [&](int, int, mandelbrot::Complex c) {
                                             iterations += mandelbrot::escape_count<Arithmetic>(c);
                                           });
  }
  benchmark::DoNotOptimize(iterations);
  state.SetItemsProcessed(iterations);  // squares
}
BENCHMARK(BM_PictureCounts<mandelbrot::Portable>)->Unit(benchmark::kMillisecond);
#if MANDELBROT_HAVE_X87
BENCHMARK(BM_PictureCounts<mandelbrot::X87>)->Unit(benchmark::kMillisecond);
#endif

// a*b - c*d on independent operands in the renderer's range, half of them next to a rounding
// boundary of the 64-bit intermediate.
template <class Arithmetic>
void BM_ProductDifference(benchmark::State& state) {
  std::mt19937 random(1);
  std::uniform_real_distribution<float> component(-2.21f, 2.21f);
  std::vector<float> operands(4 * 4096);
  for (float& x : operands) x = component(random);
  for (std::size_t i = 0; i < operands.size(); i += 8) operands[i + 3] *= 0x1p-12f;
  for (auto _ : state) {
    for (std::size_t i = 0; i < operands.size(); i += 4) {
      benchmark::DoNotOptimize(Arithmetic::product_difference(operands[i], operands[i + 1],
                                                              operands[i + 2], operands[i + 3]));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(operands.size() / 4));
}
BENCHMARK(BM_ProductDifference<mandelbrot::Portable>);
#if MANDELBROT_HAVE_X87
BENCHMARK(BM_ProductDifference<mandelbrot::X87>);
#endif

}  // namespace
