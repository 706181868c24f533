// Text on the modelled PC: the bytes and Bit Masks of every glyph row, the cut-offs at the right
// and bottom edges, the glyph codes, and the errors with what they leave behind.
//
// Expected masks come from two glyph rows shifted by hand and, elsewhere, from the closed form of a
// shifted glyph row: byte k of a row holds the right s = x mod 8 pixels of character k - 1 and the
// left 8 - s pixels of character k. Expected screens are copies of the planes painted pixel by
// pixel from the glyph cells, every glyph pixel up to column 623 and row 479.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "library_state.hpp"
#include "pc/pc.hpp"
#include "support/machine_fixture.hpp"
#include "support/screen.hpp"
#include "support/traffic.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;
namespace state = VGA_GRAPHICS::detail;
using test::MAX_INT32;
using test::MIN_INT32;
using test::same_screen;
using test::same_traffic;
using test::Screen;
using test::Traffic;

constexpr std::string_view PROMPT = "Press <Enter> to return to DOS";

using Font = std::array<std::uint8_t, 256 * 14>;

// The text as it should look: every glyph pixel of every cell that lies in columns 0 to 623
// and rows 0 to 479, in the colour's low four bits.
void paint_text(Screen& screen, std::int64_t x, std::int64_t y, COLOR colour, std::string_view text,
                const Font& font) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto code = static_cast<unsigned char>(text[k]);
    for (int r = 0; r < 14; ++r) {
      for (int j = 0; j < 8; ++j) {
        const std::int64_t column = x + 8 * static_cast<std::int64_t>(k) + j;
        const std::int64_t row = y + r;
        if (column > 623 || row > 479) continue;
        if (font[14 * code + r] & (0x80u >> j)) screen.paint(column, row, colour);
      }
    }
  }
}

// Mask of byte k of glyph row r: the right s pixels of character k - 1 and the left 8 - s pixels
// of character k, nothing of the characters before the first or after the last.
unsigned row_mask(const Font& font, std::string_view text, int r, std::size_t k, int s) {
  auto glyph_row = [&](std::size_t i) -> unsigned {
    return font[14 * static_cast<unsigned char>(text[i]) + r];
  };
  const unsigned previous = k > 0 ? glyph_row(k - 1) : 0;
  const unsigned current = k < text.size() ? glyph_row(k) : 0;
  return ((previous << (8 - s)) & 0xFFu) | (current >> s);
}

// What PUT_TEXT(x, y, colour, text) should send for text drawn on the screen with `bytes` bytes
// in each row that is not skipped, `rows` rows from the top of the cell.
Traffic text_traffic(std::int32_t x, std::int32_t y, COLOR colour, std::string_view text,
                     const Font& font, std::size_t bytes, int rows) {
  Traffic traffic;
  traffic.open(colour);
  const int s = x & 7;
  for (int r = 0; r < rows; ++r) {
    const std::uint32_t row_start = 0xA0000 + 80u * static_cast<std::uint32_t>(y + r) + x / 8;
    for (std::size_t k = 0; k < bytes; ++k) {
      traffic.run(row_mask(font, text, r, k, s), {row_start + static_cast<std::uint32_t>(k)});
    }
  }
  traffic.close();
  return traffic;
}

class TextTest : public test::VgaModeTest {};

// ---- Two glyph rows shifted by hand -------------------------------------------------------------

TEST_F(TextTest, TwoGlyphRowsShiftThroughTheCarryWordIntoThreeBytes) {
  // Two glyphs whose row 5 is C6h and 7Ch, every other row empty; drawn at y = 464, row 5 is
  // screen row 469, whose first byte is A92A9h.
  state::FONT_TABLE.fill(0);
  state::FONT_TABLE[14 * 'A' + 5] = 0xC6;
  state::FONT_TABLE[14 * 'B' + 5] = 0x7C;
  struct Case {
    std::int32_t x;
    unsigned masks[3];
    std::vector<int> columns;  // of row 469 set to the colour
  };
  const Case cases[] = {
      {200, {0xC6, 0x7C, 0x00}, {200, 201, 205, 206, 209, 210, 211, 212, 213}},
      {203, {0x18, 0xCF, 0x80}, {203, 204, 208, 209, 212, 213, 214, 215, 216}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x);
    CLEAR_SCREEN(COLOR::BLACK);
    Traffic expected;
    expected.gc(0, 0x0F).gc(1, 0xFF);
    for (std::uint32_t r = 0; r < 14; ++r) {
      for (std::uint32_t k = 0; k < 3; ++k) {
        expected.run(r == 5 ? c.masks[k] : 0x00, {0xA9119 + 80 * r + k});
      }
    }
    expected.gc(1, 0x00);

    start_trace();
    PUT_TEXT(c.x, 464, COLOR::WHITE, "AB");
    EXPECT_TRUE(same_traffic(traced(), expected));

    std::vector<int> white;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (pixel(x, y) == 0) continue;
        EXPECT_EQ(y, 469) << "pixel (" << x << ", " << y << ")";
        EXPECT_EQ(pixel(x, y), 15) << "pixel (" << x << ", " << y << ")";
        white.push_back(x);
      }
    }
    EXPECT_EQ(white, c.columns);
  }
}

// ---- Placement and cut-offs ---------------------------------------------------------------------

TEST_F(TextTest, TextIsCutAtTheRightAndBottomEdges) {
  const std::string hundred(100, 'W');
  const std::string sixty(60, 'm');
  struct Case {
    const char* name;
    std::int32_t x, y;
    std::string text;
    COLOR colour;
    std::size_t bytes;  // written per row
    int rows;           // drawn, from the top of the cell
  };
  const std::vector<Case> cases = {
      {"the prompt", 200, 464, std::string(PROMPT), COLOR::WHITE, 31, 14},
      {"straddling bytes", 203, 100, "Hello, world", COLOR::LIGHT_GREEN, 13, 14},
      {"s = 1", 1, 0, "ab", COLOR::RED, 3, 14},
      {"s = 7", 7, 20, "#$%", COLOR::CYAN, 4, 14},
      {"y = 470", 203, 470, "Cut", COLOR::YELLOW, 4, 10},
      {"y = 466", 0, 466, "Qg", COLOR::YELLOW, 3, 14},
      {"last row", 0, 479, "ab", COLOR::MAGENTA, 3, 1},
      {"y = 480", 5, 480, "abc", COLOR::WHITE, 0, 0},
      {"y near the 32-bit limit", 5, MAX_INT32 - 5, "abc", COLOR::WHITE, 0, 0},
      {"y at the 32-bit limit", 5, MAX_INT32, "abc", COLOR::WHITE, 0, 0},
      {"last whole character", 608, 30, "AB", COLOR::LIGHT_BLUE, 2, 14},
      {"last whole character, s = 1", 609, 30, "AB", COLOR::LIGHT_BLUE, 2, 14},
      {"x = 616", 616, 30, "AB", COLOR::BROWN, 1, 14},
      {"x = 617", 617, 30, "AB", COLOR::BROWN, 1, 14},
      {"x = 623", 623, 30, "A", COLOR::BROWN, 1, 14},
      {"x = 624", 624, 30, "A", COLOR::BROWN, 0, 14},
      {"x = 639", 639, 30, "A", COLOR::BROWN, 0, 14},
      {"x near the 32-bit limit", MAX_INT32 - 7, 30, "AB", COLOR::BROWN, 0, 14},
      {"x at the 32-bit limit", MAX_INT32, 30, "AB", COLOR::BROWN, 0, 14},
      {"both at the 32-bit limit", MAX_INT32, MAX_INT32, "AB", COLOR::BROWN, 0, 0},
      {"100 characters", 0, 200, hundred, COLOR::LIGHT_GRAY, 78, 14},
      {"53 of 60 characters", 200, 300, sixty, COLOR::DARK_GRAY, 53, 14},
      {"empty", 10, 10, "", COLOR::LIGHT_RED, 1, 14},
      {"empty, s = 5", 13, 470, "", COLOR::LIGHT_RED, 1, 10},
      {"empty beyond the edge", 624, 10, "", COLOR::LIGHT_RED, 0, 14},
      {"border", 44, 60, "Border", COLOR::BORDER, 7, 14},
  };
  const Font& font = state::FONT_TABLE;
  std::uint32_t seed = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scramble(seed++);
    machine().vga().set_graphics(8, 0xA5);
    Screen expected = screen();
    paint_text(expected, c.x, c.y, c.colour, c.text, font);
    // The text is a view into a longer string: what follows it must never be drawn.
    const std::string backing = c.text + "\xDB\xDB\xDB";
    const std::string_view text(backing.data(), c.text.size());

    start_trace();
    PUT_TEXT(c.x, c.y, c.colour, text);
    const Traffic traffic = text_traffic(c.x, c.y, c.colour, text, font, c.bytes, c.rows);
    EXPECT_TRUE(same_traffic(traced(), traffic));
    const Screen drawn = screen();
    EXPECT_TRUE(same_screen(drawn, expected));
    EXPECT_EQ(gc_register(0), static_cast<unsigned>(c.colour) & 0x0F);
    // GC 8 keeps the mask of the last byte written, or its old value when none was.
    const unsigned last_mask =
        c.bytes > 0 && c.rows > 0 ? row_mask(font, text, c.rows - 1, c.bytes - 1, c.x & 7) : 0xA5;
    EXPECT_EQ(gc_register(8), last_mask);
    EXPECT_EQ(gc_register(1), 0x00);

    // Drawing it again changes nothing: the background between the glyphs is left alone.
    PUT_TEXT(c.x, c.y, c.colour, text);
    EXPECT_TRUE(same_screen(screen(), drawn));
  }
}

TEST_F(TextTest, PromptCoversItsCellsAndTheRightEdgeKeepsColumn624) {
  // The prompt in the ROM font: its glyph pixels all lie in columns 200-439, rows 464-477.
  CLEAR_SCREEN(COLOR::BLACK);
  PUT_TEXT(200, 464, COLOR::WHITE, PROMPT);
  int left = 640, right = -1, top = 480, bottom = -1, count = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (pixel(x, y) == 0) continue;
      EXPECT_EQ(pixel(x, y), 15);
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
      ++count;
    }
  }
  EXPECT_GT(count, 0);
  EXPECT_GE(left, 200);
  EXPECT_LE(right, 439);
  EXPECT_GE(top, 464);
  EXPECT_LE(bottom, 477);

  // A full block at x = 617 loses its last column, 624: the byte that would hold it is refused.
  CLEAR_SCREEN(COLOR::BLACK);
  PUT_TEXT(617, 100, COLOR::WHITE, "\xDB");
  for (int x = 616; x <= 625; ++x) {
    EXPECT_EQ(pixel(x, 105), x >= 617 && x <= 623 ? 15 : 0) << "column " << x;
  }
}

// ---- Glyph codes --------------------------------------------------------------------------------

TEST_F(TextTest, EveryCodeDrawsItsOwnGlyph) {
  // A font of random glyphs, so that a glyph taken from the wrong place shows.
  std::mt19937 generator(5);
  for (auto& byte : state::FONT_TABLE) byte = static_cast<std::uint8_t>(generator() & 0xFF);
  const Font& font = state::FONT_TABLE;

  std::string codes;
  for (int code = 0; code < 256; ++code) codes.push_back(static_cast<char>(code));
  scramble(8);
  for (int line = 0; line < 4; ++line) {
    // 64 codes a line, each line at another shift; code 0, CR and LF are glyphs like any other.
    const std::string_view text = std::string_view(codes).substr(64 * line, 64);
    const std::int32_t x = 3 * line;
    const std::int32_t y = 20 + 30 * line;
    SCOPED_TRACE(testing::Message() << "codes " << 64 * line << " to " << 64 * line + 63);
    Screen expected = screen();
    paint_text(expected, x, y, COLOR::LIGHT_MAGENTA, text, font);
    start_trace();
    PUT_TEXT(x, y, COLOR::LIGHT_MAGENTA, text);
    EXPECT_TRUE(
        same_traffic(traced(), text_traffic(x, y, COLOR::LIGHT_MAGENTA, text, font, 65, 14)));
    EXPECT_TRUE(same_screen(screen(), expected));
  }
}

TEST_F(TextTest, FontIsTheRomCharacterSet) {
  // INIT_VGA copied the ROM font; the prompt's masks at s = 0 are its glyph rows.
  scramble(9);
  start_trace();
  PUT_TEXT(200, 464, COLOR::WHITE, PROMPT);
  EXPECT_TRUE(
      same_traffic(traced(), text_traffic(200, 464, COLOR::WHITE, PROMPT, pc::FONT_8X14, 31, 14)));
}

// ---- Errors -------------------------------------------------------------------------------------

TEST_F(TextTest, NegativeCoordinatesRaiseBeforeAnyPortIsWritten) {
  const std::int32_t points[][2] = {
      {-1, 0},
      {0, -1},
      {-8, 100},
      {100, -14},
      {MIN_INT32, 5},
      {5, MIN_INT32},
      {MIN_INT32, MIN_INT32},
  };
  scramble(12);
  const Screen before = screen();
  for (const auto& point : points) {
    SCOPED_TRACE(testing::Message() << "(" << point[0] << ", " << point[1] << ")");
    start_trace();
    EXPECT_THROW(PUT_TEXT(point[0], point[1], COLOR::WHITE, PROMPT), OUTSIDE_SCREEN_ERROR);
    EXPECT_TRUE(traced().empty());
    EXPECT_TRUE(same_screen(screen(), before));
  }
}

}  // namespace
