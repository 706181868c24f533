// The library's drawing families on the modelled PC, each with a fixed amount of work, and each
// beside its baseline: the same work drawn by a pixel-buffer library, one byte a pixel in a
// 640 x 480 array, with the same pixels lit (the kind of graphics library that needs no adapter:
// what a register-level library on a planar adapter is measured against). Then the cost of the
// trace recorder.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "pc/pc.hpp"
#include "pc/trace.hpp"
#include "support/vga_session.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;
using bench::VgaSession;

constexpr std::int32_t WIDTH = 640;
constexpr std::int32_t HEIGHT = 480;

COLOR colour_of(std::int32_t k) { return static_cast<COLOR>(k & 15); }

// ---- The baseline: a pixel buffer
// -----------------------------------------------------------------

// One byte a pixel, row by row. Each drawing call is a call, as a library's would be, and checks
// its coordinates; the pixels lit are the library's, in the same order.
class PixelBuffer {
 public:
  [[gnu::noinline]] void put_pixel(std::int32_t x, std::int32_t y, std::uint8_t colour) {
    if (static_cast<std::uint32_t>(x) >= WIDTH || static_cast<std::uint32_t>(y) >= HEIGHT) return;
    pixels_[static_cast<std::size_t>(y * WIDTH + x)] = colour;
  }
  [[gnu::noinline]] void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                              std::uint8_t colour) {
    std::int32_t dx = x2 > x1 ? x2 - x1 : x1 - x2, dy = y2 > y1 ? y2 - y1 : y1 - y2;
    const std::int32_t sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? WIDTH : -WIDTH;
    const bool x_drives = dy <= dx;
    const std::int32_t da = x_drives ? dx : dy, db = x_drives ? dy : dx;
    const std::int32_t sa = x_drives ? sx : sy, sb = x_drives ? sy : sx;
    std::uint8_t* at = &pixels_[static_cast<std::size_t>(y1 * WIDTH + x1)];
    std::int32_t err = 2 * db - da;
    for (std::int32_t k = 0; k < da; ++k) {
      *at = colour;
      if (err >= 0) at += sb, err -= 2 * da;
      at += sa, err += 2 * db;
    }
    put_pixel(x2, y2, colour);
  }
  [[gnu::noinline]] void circle(std::int32_t cx, std::int32_t cy, std::int32_t r,
                                std::uint8_t colour) {
    put_pixel(cx + r, cy, colour);
    put_pixel(cx - r, cy, colour);
    std::int32_t X = 0, Y = r, D = 2 - 2 * r;  // NOLINT(readability-identifier-naming)
    while (Y > 0) {
      put_pixel(cx + X, cy + Y, colour);
      put_pixel(cx + X, cy - Y, colour);
      put_pixel(cx - X, cy + Y, colour);
      put_pixel(cx - X, cy - Y, colour);
      if (D + Y > 0) --Y, D -= 2 * Y + 1;
      if (D < X) ++X, D += 2 * X + 1;
    }
  }
  [[gnu::noinline]] void fill_box(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                  std::int32_t y2, std::uint8_t colour) {
    for (std::int32_t y = y1; y <= y2; ++y) {
      std::memset(&pixels_[static_cast<std::size_t>(y * WIDTH + x1)], colour,
                  static_cast<std::size_t>(x2 - x1 + 1));
    }
  }
  [[gnu::noinline]] void text(std::int32_t x, std::int32_t y, std::uint8_t colour,
                              std::string_view text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
      const auto code = static_cast<unsigned char>(text[k]);
      for (std::int32_t r = 0; r < 14; ++r) {
        const std::uint8_t bits =
            pc::FONT_8X14[std::size_t{14} * code + static_cast<std::size_t>(r)];
        std::uint8_t* row = &pixels_[static_cast<std::size_t>((y + r) * WIDTH + x +
                                                              8 * static_cast<std::int32_t>(k))];
        for (int b = 0; b < 8; ++b) {
          if (bits & (0x80u >> b)) row[b] = colour;
        }
      }
    }
  }
  // The width x height block at (x, y) copied out into `block`, row by row.
  [[gnu::noinline]] void get_block(std::vector<std::uint8_t>& block, std::int32_t width,
                                   std::int32_t height, std::int32_t x, std::int32_t y) const {
    for (std::int32_t row = 0; row < height; ++row) {
      std::memcpy(&block[static_cast<std::size_t>(row * width)],
                  &pixels_[static_cast<std::size_t>((y + row) * WIDTH + x)],
                  static_cast<std::size_t>(width));
    }
  }
  // A width x height block of `source` XORed onto the buffer at (x, y).
  [[gnu::noinline]] void put_xor(const std::vector<std::uint8_t>& source, std::int32_t width,
                                 std::int32_t height, std::int32_t x, std::int32_t y) {
    for (std::int32_t row = 0; row < height; ++row) {
      std::uint8_t* at = &pixels_[static_cast<std::size_t>((y + row) * WIDTH + x)];
      const std::uint8_t* from = &source[static_cast<std::size_t>(row * width)];
      for (std::int32_t k = 0; k < width; ++k) at[k] ^= from[k];
    }
  }
  [[gnu::noinline]] void clear(std::uint8_t colour) {
    std::memset(pixels_.data(), colour, pixels_.size());
  }
  const std::uint8_t* data() const { return pixels_.data(); }

 private:
  std::vector<std::uint8_t> pixels_ = std::vector<std::uint8_t>(WIDTH * HEIGHT);
};

// Runs `draw` on a fresh pixel buffer for every iteration of `state`.
template <typename Draw>
void on_pixel_buffer(benchmark::State& state, const Draw& draw) {
  PixelBuffer buffer;
  for (auto _ : state) {
    draw(buffer);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
}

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

void BM_PutPixelScreen_PixelBuffer(benchmark::State& state) {
  on_pixel_buffer(state, [](PixelBuffer& b) {
    for (std::int32_t y = 0; y < HEIGHT; ++y) {
      for (std::int32_t x = 0; x < WIDTH; ++x)
        b.put_pixel(x, y, static_cast<std::uint8_t>((x ^ y) & 15));
    }
  });
  state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}
BENCHMARK(BM_PutPixelScreen_PixelBuffer)->Unit(benchmark::kMillisecond);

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
// write) formatted straight into a trace whose blocks go to /dev/null, without a machine. The
// time a line is the inverse of items_per_second.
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

void BM_DrawLine1000_PixelBuffer(benchmark::State& state) {
  on_pixel_buffer(state, [](PixelBuffer& b) {
    for (std::int32_t k = 0; k < 1000; ++k)
      b.line(0, k % HEIGHT, WIDTH - 1, HEIGHT - 1 - k % HEIGHT, static_cast<std::uint8_t>(k & 15));
  });
}
BENCHMARK(BM_DrawLine1000_PixelBuffer)->Unit(benchmark::kMillisecond);

// 1000 lines of two pixels, (x, y)-(x + 1, y) over the screen: where the work is the call and the
// set-up around the pixels.
std::int32_t short_line_x(std::int32_t k) { return (k * 7) % (WIDTH - 1); }
std::int32_t short_line_y(std::int32_t k) { return (k * 13) % HEIGHT; }

void BM_DrawLineShort1000(benchmark::State& state) {
  VgaSession session;
  for (auto _ : state) {
    for (std::int32_t k = 0; k < 1000; ++k) {
      const std::int32_t x = short_line_x(k), y = short_line_y(k);
      DRAW_LINE(x, y, x + 1, y, colour_of(k));
    }
  }
}
BENCHMARK(BM_DrawLineShort1000)->Unit(benchmark::kMicrosecond);

void BM_DrawLineShort1000_PixelBuffer(benchmark::State& state) {
  on_pixel_buffer(state, [](PixelBuffer& b) {
    for (std::int32_t k = 0; k < 1000; ++k) {
      const std::int32_t x = short_line_x(k), y = short_line_y(k);
      b.line(x, y, x + 1, y, static_cast<std::uint8_t>(k & 15));
    }
  });
}
BENCHMARK(BM_DrawLineShort1000_PixelBuffer)->Unit(benchmark::kMicrosecond);

// 1000 circles around the centre, radius 1 + k mod 230.
void BM_DrawCircle1000(benchmark::State& state) {
  VgaSession session;
  for (auto _ : state) {
    for (std::int32_t k = 0; k < 1000; ++k) DRAW_CIRCLE(320, 240, 1 + k % 230, colour_of(k));
  }
}
BENCHMARK(BM_DrawCircle1000)->Unit(benchmark::kMillisecond);

void BM_DrawCircle1000_PixelBuffer(benchmark::State& state) {
  on_pixel_buffer(state, [](PixelBuffer& b) {
    for (std::int32_t k = 0; k < 1000; ++k)
      b.circle(320, 240, 1 + k % 230, static_cast<std::uint8_t>(k & 15));
  });
}
BENCHMARK(BM_DrawCircle1000_PixelBuffer)->Unit(benchmark::kMillisecond);

// A 320 x 240 buffer put back in XOR mode at (3, 5): unaligned, so every byte is shifted.
void BM_PutScreenXor(benchmark::State& state) {
  VgaSession session;
  FILL_BOX(0, 0, 319, 239, COLOR::LIGHT_CYAN);
  SCREEN_BUFFER buffer(320, 240);
  GET_SCREEN(buffer, 0, 0);
  for (auto _ : state) PUT_SCREEN(buffer, 3, 5, PUT_MODE::PUT_XOR);
}
BENCHMARK(BM_PutScreenXor)->Unit(benchmark::kMillisecond);

void BM_PutScreenXor_PixelBuffer(benchmark::State& state) {
  const std::vector<std::uint8_t> block(320 * 240, 11);
  on_pixel_buffer(state, [&](PixelBuffer& b) { b.put_xor(block, 320, 240, 3, 5); });
}
BENCHMARK(BM_PutScreenXor_PixelBuffer)->Unit(benchmark::kMillisecond);

// A 320 x 240 rectangle saved from (3, 5): unaligned, so every stored byte is two screen bytes
// shifted together.
void BM_GetScreen(benchmark::State& state) {
  VgaSession session;
  FILL_BOX(0, 0, 319, 239, COLOR::LIGHT_CYAN);
  SCREEN_BUFFER buffer(320, 240);
  for (auto _ : state) {
    GET_SCREEN(buffer, 3, 5);
    benchmark::DoNotOptimize(buffer.bytes().data());
  }
}
BENCHMARK(BM_GetScreen)->Unit(benchmark::kMillisecond);

void BM_GetScreen_PixelBuffer(benchmark::State& state) {
  std::vector<std::uint8_t> block(320 * 240);
  on_pixel_buffer(state, [&](PixelBuffer& b) {
    b.get_block(block, 320, 240, 3, 5);
    benchmark::DoNotOptimize(block.data());
  });
}
BENCHMARK(BM_GetScreen_PixelBuffer)->Unit(benchmark::kMillisecond);

// 100 prompts in the viewer's prompt row.
void BM_PutText100(benchmark::State& state) {
  VgaSession session;
  for (auto _ : state) {
    for (int k = 0; k < 100; ++k)
      PUT_TEXT(200, 464, COLOR::WHITE, "Press <Enter> to return to DOS");
  }
}
BENCHMARK(BM_PutText100)->Unit(benchmark::kMillisecond);

void BM_PutText100_PixelBuffer(benchmark::State& state) {
  on_pixel_buffer(state, [](PixelBuffer& b) {
    for (int k = 0; k < 100; ++k) b.text(200, 464, 15, "Press <Enter> to return to DOS");
  });
}
BENCHMARK(BM_PutText100_PixelBuffer)->Unit(benchmark::kMillisecond);

void BM_FillBoxScreen(benchmark::State& state) {
  VgaSession session;
  for (auto _ : state) FILL_BOX(0, 0, WIDTH - 1, HEIGHT - 1, COLOR::GREEN);
}
BENCHMARK(BM_FillBoxScreen)->Unit(benchmark::kMillisecond);

void BM_FillBoxScreen_PixelBuffer(benchmark::State& state) {
  on_pixel_buffer(state, [](PixelBuffer& b) { b.fill_box(0, 0, WIDTH - 1, HEIGHT - 1, 2); });
}
BENCHMARK(BM_FillBoxScreen_PixelBuffer)->Unit(benchmark::kMillisecond);

void BM_ClearScreen(benchmark::State& state) {
  VgaSession session;
  for (auto _ : state) CLEAR_SCREEN(COLOR::BLUE);
  state.SetBytesProcessed(state.iterations() * 4 * 38400);
}
BENCHMARK(BM_ClearScreen)->Unit(benchmark::kMillisecond);

void BM_ClearScreen_PixelBuffer(benchmark::State& state) {
  on_pixel_buffer(state, [](PixelBuffer& b) { b.clear(1); });
}
BENCHMARK(BM_ClearScreen_PixelBuffer)->Unit(benchmark::kMillisecond);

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
