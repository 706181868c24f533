// check_palette_cycle <picture.png> <standard output> <steps>: exits 0 when the picture is the
// palette_cycle program's screen after <steps> steps and its output says the timer ticked once a
// step. The screen: sixteen bars 40 pixels wide, bar 0 black and bar c (1-15) in the default
// colour that colour c shows after the DAC registers behind colours 1-15 were rotated <steps>
// places, colour c taking colour (c - 1 + steps) mod 15 + 1's. The output: one line, "timer ticks
// A to B, <steps> steps", with B = A + steps modulo 256.
#include <cstdio>
#include <cstdlib>

#include "picture.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: check_palette_cycle <picture.png> <standard output> <steps>\n");
    return 2;
  }
  const int steps = std::atoi(argv[3]);
  const auto picture = consumer::Picture::read(argv[1]);
  const auto lines = consumer::read_lines(argv[2]);
  if (!picture || !lines) return 1;
  int faults = 0;

  for (int bar = 0; bar < 16; ++bar) {
    const int shown = bar == 0 ? 0 : (bar - 1 + steps) % 15 + 1;
    const unsigned expected = consumer::STANDARD_COLOURS[shown];
    for (int y = 0; y < consumer::Picture::HEIGHT; ++y) {
      for (int x = 40 * bar; x < 40 * bar + 40; ++x) {
        if (picture->at(x, y) != expected && faults++ < 5)
          std::fprintf(stderr, "check_palette_cycle: (%d, %d) in bar %d is %06X, not %06X\n", x, y,
                       bar, picture->at(x, y), expected);
      }
    }
  }

  unsigned first = 0, last = 0;
  int said_steps = 0;
  char end = 0;
  if (lines->size() != 1 || std::sscanf((*lines)[0].c_str(), "timer ticks %u to %u, %d steps%c",
                                        &first, &last, &said_steps, &end) != 3) {
    std::fprintf(stderr,
                 "check_palette_cycle: %s is not one line \"timer ticks A to B, N steps\"\n",
                 argv[2]);
    ++faults;
  } else if (said_steps != steps || first > 255 ||
             last != (first + static_cast<unsigned>(steps)) % 256) {
    std::fprintf(stderr, "check_palette_cycle: \"%s\": not %d ticks for %d steps\n",
                 (*lines)[0].c_str(), steps, steps);
    ++faults;
  }
  if (faults) return 1;
  std::printf("check_palette_cycle: %s shows the colours %d places round, one a tick\n", argv[1],
              steps);
  return 0;
}
