// The library's drawing families on the modelled PC, each with a fixed amount of work, and the
// cost of the trace recorder.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "pc/trace.hpp"
#include "support/vga_session.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;
using bench::VgaSession;

constexpr std::int32_t WIDTH = 640;
constexpr std::int32_t HEIGHT = 480;

COLOR colour_of(std::int32_t k) { return static_cast<COLOR>(k & 15); }

// One full screen of PUT_PIXEL calls, row by row, as the viewer makes them.
void put_pixel_screen() {
  for (std::int32_t y = 0; y < HEIGHT; ++y) {
    for (std::int32_t x = 0; x < WIDTH; ++x) PUT_PIXEL(x, y, colour_of(x ^ y));
  }
}

void BM_PutPixelScreen(benchmark::State& state) {
  VgaSession session;
  for (auto _ : state) put_pixel_screen();
  state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}
BENCHMARK(BM_PutPixelScreen)->Unit(benchmark::kMillisecond);

// The same with every platform operation formatted into a trace file.
void BM_PutPixelScreenTraced(benchmark::State& state) {
  VgaSession session;
  std::FILE* sink = std::fopen("/dev/null", "w");
  if (!sink) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  pc::Trace trace(sink);
  session.machine().set_trace(&trace);
  for (auto _ : state) put_pixel_screen();
  session.machine().set_trace(nullptr);
  std::fclose(sink);
  state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}
BENCHMARK(BM_PutPixelScreenTraced)->Unit(benchmark::kMillisecond);

// The trace's formatting alone: the lines of a PUT_PIXEL (port writes, a video read and a video
// write) formatted straight into a trace whose blocks go to /dev/null, without a machine.
void BM_TraceLines(benchmark::State& state) {
  std::FILE* sink = std::fopen("/dev/null", "w");
  if (!sink) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  {
    pc::Trace trace(sink);
    std::uint32_t address = 0xA0000;
    for (auto _ : state) {
      for (int k = 0; k < 100; ++k) {
        trace.out(0x3CE, 0x00);
        trace.out(0x3CF, static_cast<std::uint8_t>(k & 15));
        trace.out(0x3CE, 0x08);
        trace.out(0x3CF, static_cast<std::uint8_t>(0x80u >> (k & 7)));
        trace.read(address, static_cast<std::uint8_t>(k));
        trace.write(address, 0xFF);
        address = address < 0xA95FF ? address + 1 : 0xA0000;
      }
    }
    if (!trace.flush()) state.SkipWithError("the trace could not be written");
  }
  std::fclose(sink);
  state.SetItemsProcessed(state.iterations() * 600);
  state.counters["ns_per_line"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 600,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TraceLines);

// 1000 lines across the screen, from (0, k mod 480) to (639, 479 - k mod 480).
void BM_DrawLine1000(benchmark::State& state) {
  VgaSession session;
  for (auto _ : state) {
    for (std::int32_t k = 0; k < 1000; ++k) {
      DRAW_LINE(0, k % HEIGHT, WIDTH - 1, HEIGHT - 1 - k % HEIGHT, colour_of(k));
    }
  }
}
BENCHMARK(BM_DrawLine1000)->Unit(benchmark::kMillisecond);

// 1000 circles around the centre, radius 1 + k mod 230.
void BM_DrawCircle1000(benchmark::State& state) {
  VgaSession session;
  for (auto _ : state) {
    for (std::int32_t k = 0; k < 1000; ++k) DRAW_CIRCLE(320, 240, 1 + k % 230, colour_of(k));
  }
}
BENCHMARK(BM_DrawCircle1000)->Unit(benchmark::kMillisecond);

// A 320 x 240 buffer put back in XOR mode at (3, 5): unaligned, so every byte is shifted.
void BM_PutScreenXor(benchmark::State& state) {
  VgaSession session;
  FILL_BOX(0, 0, 319, 239, COLOR::LIGHT_CYAN);
  SCREEN_BUFFER buffer(320, 240);
  GET_SCREEN(buffer, 0, 0);
  for (auto _ : state) PUT_SCREEN(buffer, 3, 5, PUT_MODE::PUT_XOR);
}
BENCHMARK(BM_PutScreenXor)->Unit(benchmark::kMillisecond);

// 100 prompts in the viewer's prompt row.
void BM_PutText100(benchmark::State& state) {
  VgaSession session;
  for (auto _ : state) {
    for (int k = 0; k < 100; ++k)
      PUT_TEXT(200, 464, COLOR::WHITE, "Press <Enter> to return to DOS");
  }
}
BENCHMARK(BM_PutText100)->Unit(benchmark::kMillisecond);

void BM_FillBoxScreen(benchmark::State& state) {
  VgaSession session;
  for (auto _ : state) FILL_BOX(0, 0, WIDTH - 1, HEIGHT - 1, COLOR::GREEN);
}
BENCHMARK(BM_FillBoxScreen)->Unit(benchmark::kMillisecond);

void BM_ClearScreen(benchmark::State& state) {
  VgaSession session;
  for (auto _ : state) CLEAR_SCREEN(COLOR::BLUE);
  state.SetBytesProcessed(state.iterations() * 4 * 38400);
}
BENCHMARK(BM_ClearScreen)->Unit(benchmark::kMillisecond);

// INIT_VGA and CLOSE_VGA: two mode sets, each clearing the planes and loading the DAC.
void BM_InitCloseVga(benchmark::State& state) {
  VgaSession session(false);
  for (auto _ : state) {
    INIT_VGA();
    CLOSE_VGA();
  }
}
BENCHMARK(BM_InitCloseVga)->Unit(benchmark::kMillisecond);

}  // namespace
