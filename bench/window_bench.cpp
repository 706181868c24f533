// What showing the picture live costs the drawing: the same drawing headless and in the window,
// which presents the picture at the display's refresh rate while the program draws. The
// difference is the window's overhead. And what a picture resampled by area to the size it is
// shown at costs the window's thread (and the page's, in WebAssembly) at each new picture.
//
// The window runs need a display; under a virtual one:
//   xvfb-run -s "-screen 0 1600x1200x24" build/release/bench/window_bench
// Without one the window runs are skipped with the reason.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "exit_status.hpp"
#include "headless/headless.hpp"
#include "mandelbrot/mandelbrot.hpp"
#include "pc/pc.hpp"
#include "resample.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"
#ifdef VGA_HAVE_WINDOW
#include "window/window.hpp"
#endif

namespace {

enum class Display { headless, window };

// The viewer's picture: 307 200 PUT_PIXEL calls between the arithmetic.
void draw_mandelbrot() { mandelbrot::DRAW_MANDELBROT(-2.2f, 1.2f, -1.6f, 1.6f); }

// The same pixels with no arithmetic between them: the most the window can cost.
void draw_pixels() {
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      VGA_GRAPHICS::PUT_PIXEL(x, y, static_cast<VGA_GRAPHICS::COLOR>((x ^ y) & 15));
    }
  }
}

void BM_Draw(benchmark::State& state, void (*draw)(), Display display) {
  pc::Pc machine;
  std::unique_ptr<pc::Host> host = std::make_unique<frontend::HeadlessHost>();
  if (display == Display::window) {
#ifdef VGA_HAVE_WINDOW
    try {
      host = frontend::open_window(
          machine, [](const char* name) { return static_cast<const char*>(std::getenv(name)); });
    } catch (const frontend::Halt& halt) {
      state.SkipWithError(halt.message.c_str());
      return;
    }
#else
    state.SkipWithError("this build has no window");
    return;
#endif
  }
  machine.set_host(host.get());
  VGA_GRAPHICS::platform::attach(&machine);
  VGA_GRAPHICS::INIT_VGA();
  for (auto _ : state) draw();
  VGA_GRAPHICS::CLOSE_VGA();
  VGA_GRAPHICS::platform::attach(nullptr);
  machine.set_host(nullptr);
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}

BENCHMARK_CAPTURE(BM_Draw, MandelbrotHeadless, draw_mandelbrot, Display::headless)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Draw, MandelbrotWindow, draw_mandelbrot, Display::window)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Draw, PixelsHeadless, draw_pixels, Display::headless)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Draw, PixelsWindow, draw_pixels, Display::window)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The viewer's picture resampled to a fitted size: `width` x `height`.
void BM_Resample(benchmark::State& state, int width, int height) {
  pc::Pc machine;
  VGA_GRAPHICS::platform::attach(&machine);
  VGA_GRAPHICS::INIT_VGA();
  draw_mandelbrot();
  pc::Frame picture;
  machine.vga().render(picture);
  VGA_GRAPHICS::CLOSE_VGA();
  VGA_GRAPHICS::platform::attach(nullptr);
  frontend::Resampler resampler;
  pc::Frame shown;
  for (auto _ : state) {
    resampler.resample(picture, width, height, shown);
    benchmark::DoNotOptimize(shown.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}

// A phone's width at one and three device pixels a CSS pixel; a fitted window; a 1920 x 1080
// page less its bar.
BENCHMARK_CAPTURE(BM_Resample, Phone390x293, 390, 293)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, Phone1170x878, 1170, 878)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, Window1000x750, 1000, 750)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, Page1347x1010, 1347, 1010)->Unit(benchmark::kMillisecond);

}  // namespace
