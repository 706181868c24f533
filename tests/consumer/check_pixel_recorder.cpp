// check_pixel_recorder <picture.png> <standard output>: exits 0 when the pixel_recorder program
// printed, for each of its two PUT_PIXEL calls, the operations the library documents for one
// pixel, and its screen shows only the first pixel.
//
// PUT_PIXEL(x, y, c) is GC 0 (Set/Reset) = c, GC 1 (Enable Set/Reset) = FFh, GC 8 (Bit Mask) =
// the pixel's bit, a read and a write of the pixel's byte, and GC 1 = 0: each register an index
// written to the Graphics Controller's port 3CEh and its value to 3CFh, the byte at A0000h +
// 80 y + x / 8, the bit 80h >> x mod 8. That is 8 port writes, 1 video read and 1 video write, no
// BIOS call and no memory read or copy. The machine that grants runs is granted exactly as many
// operations as are made through its runs: all ten, one after another; the one that refuses gets
// them all as ordinary ones. The values read and written are the machine's and the library's
// business and are not checked.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "picture.hpp"

namespace {

struct Pixel {
  int x, y, colour;
  const char* name;
  const char* where;
  bool grants;
};

constexpr Pixel PIXELS[] = {{13, 2, 12, "LIGHT_RED", "the PC", true},
                            {600, 400, 14, "YELLOW", "nothing", false}};

std::string format(const char* pattern, unsigned a, unsigned b = 0) {
  char text[80];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// The lines the recorder prints for `pixel`; '?' stands for any hex digit.
std::vector<std::string> expected_lines(const Pixel& p) {
  const unsigned address =
      0xA0000 + 80 * static_cast<unsigned>(p.y) + static_cast<unsigned>(p.x) / 8;
  const unsigned mask = 0x80u >> (p.x % 8);
  const auto gc = [](unsigned index, unsigned value) {
    return std::vector<std::string>{format("  port_out 3CE %02X", index),
                                    format("  port_out 3CF %02X", value)};
  };
  std::vector<std::string> lines = {
      format("PUT_PIXEL(%u, %u, ", static_cast<unsigned>(p.x), static_cast<unsigned>(p.y)) +
      p.name + "), passed on to " + p.where + ", runs " + (p.grants ? "granted:" : "refused:")};
  for (const auto& part :
       {gc(0x00, static_cast<unsigned>(p.colour)), gc(0x01, 0xFF), gc(0x08, mask)})
    lines.insert(lines.end(), part.begin(), part.end());
  lines.push_back(format("  video_read %05X -> ??", address));
  lines.push_back(format("  video_write %05X ??", address));
  for (const auto& line : gc(0x01, 0x00)) lines.push_back(line);
  lines.emplace_back(
      "  8 port writes, 1 video reads, 1 video writes, 0 BIOS calls, 0 memory reads and copies");
  lines.emplace_back(p.grants ? "  runs asked 1, granted 1 of 10 operations, 10 made in them"
                              : "  runs asked 1, granted 0 of 0 operations, 0 made in them");
  return lines;
}

bool matches(const std::string& line, const std::string& pattern) {
  if (line.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const bool hex_digit = (line[i] >= '0' && line[i] <= '9') || (line[i] >= 'A' && line[i] <= 'F');
    if (pattern[i] == '?' ? !hex_digit : line[i] != pattern[i]) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: check_pixel_recorder <picture.png> <standard output>\n");
    return 2;
  }
  const auto picture = consumer::Picture::read(argv[1]);
  const auto lines = consumer::read_lines(argv[2]);
  if (!picture || !lines) return 1;
  int faults = 0;

  std::vector<std::string> expected;
  for (const Pixel& pixel : PIXELS) {
    const auto part = expected_lines(pixel);
    expected.insert(expected.end(), part.begin(), part.end());
  }
  for (std::size_t i = 0; i < std::max(expected.size(), lines->size()); ++i) {
    const std::string got = i < lines->size() ? (*lines)[i] : "(nothing)";
    const std::string want = i < expected.size() ? expected[i] : "(nothing)";
    if (!matches(got, want) && faults++ < 5)
      std::fprintf(stderr, "check_pixel_recorder: line %zu is \"%s\", not \"%s\"\n", i + 1,
                   got.c_str(), want.c_str());
  }

  // Only the pixel passed on to the PC is on the screen.
  for (int y = 0; y < consumer::Picture::HEIGHT; ++y) {
    for (int x = 0; x < consumer::Picture::WIDTH; ++x) {
      const bool lit = x == PIXELS[0].x && y == PIXELS[0].y;
      const unsigned want = lit ? consumer::STANDARD_COLOURS[PIXELS[0].colour] : 0;
      if (picture->at(x, y) != want && faults++ < 10)
        std::fprintf(stderr, "check_pixel_recorder: (%d, %d) is %06X, not %06X\n", x, y,
                     picture->at(x, y), want);
    }
  }
  if (faults) return 1;
  std::printf("check_pixel_recorder: both recorders saw one PUT_PIXEL's operations\n");
  return 0;
}
