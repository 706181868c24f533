// Text mode 03h as a VGA shows it after CLOSE_VGA: text_screen_demo's screenshot against the same
// character cells rendered here from the ROM 8 x 16 font and the hardware's rules, apart from the
// model's renderer.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "e2e/support/process.hpp"
#include "e2e/support/temporary_directory.hpp"
#include "pc/pc.hpp"
#include "png/png.hpp"
#include "support/colours.hpp"
#include "text_screen.hpp"

namespace {

using e2e::child_environment;
using e2e::Process;
using e2e::TemporaryDirectory;

constexpr int COLUMNS = 80;
constexpr int ROWS = 25;
constexpr int CELL_WIDTH = 9;
constexpr int CELL_HEIGHT = 16;
// The cursor after a mode set: cell (0, 0), scan lines 13 and 14 (CRTC 0Ah and 0Bh).
constexpr int CURSOR_START = 13;
constexpr int CURSOR_END = 14;

// The screen: 80 x 25 cells of 9 x 16 dots. A glyph row's bit 7 is the leftmost dot; the ninth
// dot repeats the eighth for the line-drawing characters C0h-DFh and is background otherwise. The
// cursor lights the eight dots of its scan lines. Bits 0-3 of the attribute are the foreground,
// bits 4-6 the background (bit 7 blinks); a colour code's RGB is the BIOS palette's through the
// DAC, as in mode 12h.
pc::Frame expected_screen() {
  std::array<text_screen::Cell, COLUMNS * ROWS> screen{};
  for (int i = 0; i < COLUMNS * ROWS; ++i) screen[static_cast<std::size_t>(i)] = {0, 0, ' ', 0x07};
  for (const text_screen::Cell& cell : text_screen::cells()) {
    screen[static_cast<std::size_t>(cell.row * COLUMNS + cell.column)] = cell;
  }
  pc::Frame frame;
  frame.width = COLUMNS * CELL_WIDTH;
  frame.height = ROWS * CELL_HEIGHT;
  frame.pixels.resize(static_cast<std::size_t>(frame.width * frame.height));
  for (int row = 0; row < ROWS; ++row) {
    for (int column = 0; column < COLUMNS; ++column) {
      const text_screen::Cell& cell = screen[static_cast<std::size_t>(row * COLUMNS + column)];
      const bool line_drawing = cell.character >= 0xC0 && cell.character <= 0xDF;
      for (int line = 0; line < CELL_HEIGHT; ++line) {
        unsigned glyph = pc::FONT_8X16[cell.character * 16u + static_cast<unsigned>(line)];
        if (row == 0 && column == 0 && line >= CURSOR_START && line <= CURSOR_END) glyph = 0xFF;
        for (int dot = 0; dot < CELL_WIDTH; ++dot) {
          const bool lit = dot < 8 ? ((glyph >> (7 - dot)) & 1) != 0 : line_drawing && (glyph & 1);
          const int colour = lit ? cell.attribute & 0x0F : (cell.attribute >> 4) & 0x07;
          const int x = column * CELL_WIDTH + dot;
          const int y = row * CELL_HEIGHT + line;
          frame.pixels[static_cast<std::size_t>(y * frame.width + x)] = test::rgb_of_colour(colour);
        }
      }
    }
  }
  return frame;
}

TEST(TextMode, AfterCloseVgaTheScreenIs80By25CellsOf9By16Dots) {
  const TemporaryDirectory dir("text_mode_e2e");
  Process program({TEXT_SCREEN_EXECUTABLE},
                  child_environment({"VGA_DISPLAY=headless", "VGA_KEYS=Enter Enter",
                                     "VGA_SCREENSHOTS=" + dir.path().string()}),
                  dir.path());
  ASSERT_EQ(program.wait(), 0) << program.err();
  const pc::Frame shot = frontend::read_png(dir.path() / "key-0002.png");
  ASSERT_EQ(shot.width, 720);
  ASSERT_EQ(shot.height, 400);

  const pc::Frame expected = expected_screen();
  int differences = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const auto i = static_cast<std::size_t>(y * shot.width + x);
      if (shot.pixels[i] != expected.pixels[i] && ++differences <= 5) {
        ADD_FAILURE() << "cell (" << x / CELL_WIDTH << ", " << y / CELL_HEIGHT << ") dot ("
                      << x % CELL_WIDTH << ", " << y % CELL_HEIGHT << "): " << std::hex
                      << shot.pixels[i] << ", expected " << expected.pixels[i];
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

}  // namespace
