// The library's hot paths on the modelled PC: PUT_PIXEL (the viewer's per-pixel call),
// CLEAR_SCREEN (whole-byte writes), PUT_TEXT, and the cost of the trace recorder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "pc/pc.hpp"
#include "pc/trace.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;

// A powered-on PC in VGA mode, attached for the benchmark's lifetime.
class VgaSession {
 public:
  VgaSession() {
    platform::attach(&machine_);
    INIT_VGA();
  }
  ~VgaSession() {
    CLOSE_VGA();
    platform::attach(nullptr);
  }
  pc::Pc& machine() { return machine_; }

 private:
  pc::Pc machine_;
};

// One full screen of PUT_PIXEL calls, as the viewer makes them.
void BM_PutPixelScreen(benchmark::State& state) {
  VgaSession session;
  for (auto _ : state) {
    for (std::int32_t y = 0; y < 480; ++y) {
      for (std::int32_t x = 0; x < 640; ++x) PUT_PIXEL(x, y, static_cast<COLOR>((x ^ y) & 15));
    }
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_PutPixelScreen)->Unit(benchmark::kMillisecond);

// The same with every platform operation formatted into a trace file.
void BM_PutPixelScreenTraced(benchmark::State& state) {
  VgaSession session;
  std::FILE* sink = std::fopen("/dev/null", "w");
  pc::Trace trace(sink);
  session.machine().set_trace(&trace);
  for (auto _ : state) {
    for (std::int32_t y = 0; y < 480; ++y) {
      for (std::int32_t x = 0; x < 640; ++x) PUT_PIXEL(x, y, static_cast<COLOR>((x ^ y) & 15));
    }
  }
  session.machine().set_trace(nullptr);
  std::fclose(sink);
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_PutPixelScreenTraced)->Unit(benchmark::kMillisecond);

void BM_ClearScreen(benchmark::State& state) {
  VgaSession session;
  for (auto _ : state) CLEAR_SCREEN(COLOR::BLUE);
  state.SetBytesProcessed(state.iterations() * 38400);
}
BENCHMARK(BM_ClearScreen)->Unit(benchmark::kMicrosecond);

void BM_PutTextPrompt(benchmark::State& state) {
  VgaSession session;
  for (auto _ : state) PUT_TEXT(200, 464, COLOR::WHITE, "Press <Enter> to return to DOS");
}
BENCHMARK(BM_PutTextPrompt)->Unit(benchmark::kMicrosecond);

}  // namespace
