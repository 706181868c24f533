// The explorer's pictures: the first window (single precision, 128 iterations) and a deep one on
// the border of the set (double precision, 2^-36 of the first window's width, 1 024 iterations),
// each worked out in bands on one thread and on every processor, beside the kernel alone on the
// whole grid in one call (the fastest, and the scalar path), and the whole picture drawn on the
// modelled PC.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "explorer/picture.hpp"
#include "explorer/view.hpp"
#include "mandelbrot/counts.hpp"
#include "pc/pc.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using explorer::Precision;
using explorer::View;

constexpr int PIXELS = mandelbrot::SCREEN_WIDTH * explorer::PICTURE_ROWS;

View first() { return explorer::first_view(); }
View deep() {
  return {-0.743643887037151, 0.131825904205330, std::ldexp(explorer::first_view().width, -36),
          1024};
}

struct Case {
  View (*view)();
  Precision precision;
};
const Case FIRST{first, Precision::single};
const Case DEEP{deep, Precision::double_precision};

// The picture's counts in bands on 1, 4 and (0) every processor (picture_threads()).
void BM_ExplorerPicture(benchmark::State& state, const Case& c) {
  const View view = c.view();
  const int threads =
      state.range(0) == 0 ? explorer::picture_threads() : static_cast<int>(state.range(0));
  std::uint64_t sum = 0;
  for (auto _ : state) {
    explorer::picture_bands(view, c.precision, threads,
                            [&](int, std::span<const std::uint32_t> counts) {
                              sum += counts[0];
                              return true;
                            });
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * PIXELS);
  state.SetLabel(std::to_string(threads) + " threads");
}
BENCHMARK_CAPTURE(BM_ExplorerPicture, first, FIRST)
    ->Arg(1)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ExplorerPicture, deep, DEEP)
    ->Arg(1)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The kernel alone on the picture's grid, in one call on one thread.
void BM_KernelAlone(benchmark::State& state, const Case& c, mandelbrot::Kernel kernel) {
  if (!mandelbrot::kernel_available(kernel)) {
    state.SkipWithError("this CPU or build has no such kernel");
    return;
  }
  const View view = c.view();
  std::vector<std::uint32_t> counts(PIXELS);
  const explorer::SingleGrid single = explorer::single_grid(explorer::window_of(view));
  const explorer::DoubleGrid wide = explorer::double_grid(view);
  for (auto _ : state) {
    if (c.precision == Precision::single) {
      mandelbrot::grid_counts(single.re, single.im, counts, kernel, mandelbrot::Cycles::DETECT,
                              view.iterations);
    } else {
      mandelbrot::grid_counts(wide.re, wide.im, counts, kernel, mandelbrot::Cycles::DETECT,
                              view.iterations);
    }
    benchmark::DoNotOptimize(counts.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * PIXELS);
  state.SetLabel(mandelbrot::kernel_name(kernel));
}
BENCHMARK_CAPTURE(BM_KernelAlone, first, FIRST, mandelbrot::fastest_kernel())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KernelAlone, first_scalar, FIRST, mandelbrot::Kernel::SCALAR)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KernelAlone, deep, DEEP, mandelbrot::fastest_kernel())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KernelAlone, deep_scalar, DEEP, mandelbrot::Kernel::SCALAR)
    ->Unit(benchmark::kMillisecond);

// The whole picture drawn: the counts on every processor, then 296 960 PUT_PIXEL calls on a
// headless machine.
void BM_ExplorerDraw(benchmark::State& state, const Case& c) {
  const View view = c.view();
  pc::Pc machine;
  VGA_GRAPHICS::platform::attach(&machine);
  VGA_GRAPHICS::INIT_VGA();
  for (auto _ : state) explorer::draw_picture(view, c.precision, explorer::picture_threads());
  VGA_GRAPHICS::CLOSE_VGA();
  VGA_GRAPHICS::platform::attach(nullptr);
  state.SetItemsProcessed(state.iterations() * PIXELS);
}
BENCHMARK_CAPTURE(BM_ExplorerDraw, first, FIRST)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExplorerDraw, deep, DEEP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
