// The drawing families as a user's program makes them: built against the installed package, as
// a user builds it, and run headless. Prints each family's median time of 15 rounds.
//
//   g++ -std=c++20 -O2 families.cpp $(pkg-config --cflags --libs vga_graphics) -o families
//   g++ -std=c++20 -O2 -flto families.cpp $(pkg-config --cflags --libs vga_graphics) -o families
//   VGA_DISPLAY=headless taskset -c 1 ./families
#include <vga_graphics/run.hpp>
#include <vga_graphics/vga_graphics.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using namespace VGA_GRAPHICS;

COLOR colour_of(std::int32_t k) { return static_cast<COLOR>(k & 15); }

template <typename Draw>
void measure(const char* name, const Draw& draw) {
  std::vector<double> times;
  for (int round = 0; round < 15; ++round) {
    const auto start = std::chrono::steady_clock::now();
    draw();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%-40s %9.4f ms\n", name, times[times.size() / 2]);
}

void FAMILIES() {
  INIT_VGA();
  measure("PUT_PIXEL, every pixel of the screen", [] {
    for (std::int32_t y = 0; y < 480; ++y) {
      for (std::int32_t x = 0; x < 640; ++x) PUT_PIXEL(x, y, colour_of(x ^ y));
    }
  });
  measure("1000 DRAW_LINE", [] {
    for (std::int32_t k = 0; k < 1000; ++k) DRAW_LINE(0, k % 480, 639, 479 - k % 480, colour_of(k));
  });
  measure("1000 two-pixel DRAW_LINE", [] {
    for (std::int32_t k = 0; k < 1000; ++k) {
      const std::int32_t x = (k * 7) % 639, y = (k * 13) % 480;
      DRAW_LINE(x, y, x + 1, y, colour_of(k));
    }
  });
  measure("1000 DRAW_CIRCLE", [] {
    for (std::int32_t k = 0; k < 1000; ++k) DRAW_CIRCLE(320, 240, 1 + k % 230, colour_of(k));
  });
  FILL_BOX(0, 0, 319, 239, COLOR::LIGHT_CYAN);
  SCREEN_BUFFER buffer(320, 240);
  GET_SCREEN(buffer, 0, 0);
  measure("GET_SCREEN 320 x 240", [&] { GET_SCREEN(buffer, 3, 5); });
  measure("PUT_SCREEN 320 x 240 PUT_XOR", [&] { PUT_SCREEN(buffer, 3, 5, PUT_MODE::PUT_XOR); });
  measure("100 PUT_TEXT", [] {
    for (int k = 0; k < 100; ++k)
      PUT_TEXT(200, 464, COLOR::WHITE, "Press <Enter> to return to DOS");
  });
  measure("FILL_BOX(0, 0, 639, 479)", [] { FILL_BOX(0, 0, 639, 479, COLOR::GREEN); });
  measure("CLEAR_SCREEN", [] { CLEAR_SCREEN(COLOR::BLUE); });
  CLOSE_VGA();
}

}  // namespace

int main() { return frontend::run(FAMILIES); }
