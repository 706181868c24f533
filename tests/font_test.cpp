// The ROM character sets 8 x 14 and 8 x 16, code page 437, converted at build time from console
// fonts: the shapes that the code page prescribes, checked by their geometry in each set.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "pc/pc.hpp"

namespace {

// A glyph's rows, top first.
using Glyph = std::vector<std::uint8_t>;

struct CharacterSet {
  const char* name;
  const std::uint8_t* glyphs;
  int height;
};

void PrintTo(const CharacterSet& c, std::ostream* out) { *out << c.name << ", 8 x " << c.height; }

bool blank(const Glyph& g) {
  for (const std::uint8_t row : g) {
    if (row != 0) return false;
  }
  return true;
}

int pixels(const Glyph& g) {
  int count = 0;
  for (const std::uint8_t row : g) count += std::popcount(row);
  return count;
}

// Row `row` mirrored left to right within columns 0 to `width` - 1 (7: the glyph leaves column
// 7 for the gap; 8: the whole cell).
std::uint8_t mirrored(std::uint8_t row, int width) {
  auto result = static_cast<std::uint8_t>(row & (0xFF >> width));
  for (int column = 0; column < width; ++column) {
    if (row & (0x80 >> column)) {
      result = static_cast<std::uint8_t>(result | (0x80 >> (width - 1 - column)));
    }
  }
  return result;
}
std::uint8_t mirrored7(std::uint8_t row) { return mirrored(row, 7); }

// The rows in which `g` is 0xFF from the top down, or from the bottom up.
int full_rows_from_top(const Glyph& g) {
  int rows = 0;
  while (rows < static_cast<int>(g.size()) && g[static_cast<std::size_t>(rows)] == 0xFF) ++rows;
  return rows;
}
int full_rows_from_bottom(const Glyph& g) {
  int rows = 0;
  while (rows < static_cast<int>(g.size()) &&
         g[g.size() - 1 - static_cast<std::size_t>(rows)] == 0xFF) {
    ++rows;
  }
  return rows;
}

// The number of separate runs of set bits in `row`.
int runs(std::uint8_t row) {
  int count = 0;
  bool in_run = false;
  for (int column = 0; column < 8; ++column) {
    const bool set = (row & (0x80 >> column)) != 0;
    if (set && !in_run) ++count;
    in_run = set;
  }
  return count;
}

// The rows of `g` that are set in `column` (0 leftmost), as a bit per row.
unsigned column_pattern(const Glyph& g, int column) {
  unsigned pattern = 0;
  for (std::size_t r = 0; r < g.size(); ++r) {
    if (g[r] & (0x80 >> column)) pattern |= 1u << r;
  }
  return pattern;
}

Glyph united(const Glyph& a, const Glyph& b) {
  Glyph g(a.size());
  for (std::size_t r = 0; r < g.size(); ++r) g[r] = static_cast<std::uint8_t>(a[r] | b[r]);
  return g;
}

// The tests run on both sets; letters stand on row 11 in each, the rows from 12 on are below
// the baseline.
class Font : public testing::TestWithParam<CharacterSet> {
 protected:
  static constexpr int BASELINE = 12;
  int height() const { return GetParam().height; }
  Glyph glyph(unsigned code) const {
    const auto h = static_cast<unsigned>(height());
    return Glyph(GetParam().glyphs + code * h, GetParam().glyphs + (code + 1) * h);
  }
  // Whether any row from the baseline down is set.
  bool below_baseline(const Glyph& g) const {
    for (int r = BASELINE; r < height(); ++r) {
      if (g[static_cast<std::size_t>(r)] != 0) return true;
    }
    return false;
  }
};

INSTANTIATE_TEST_SUITE_P(Rom, Font,
                         testing::Values(CharacterSet{"8x14", pc::FONT_8X14.data(), 14},
                                         CharacterSet{"8x16", pc::FONT_8X16.data(), 16}),
                         [](const testing::TestParamInfo<CharacterSet>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST_P(Font, BlankAndDrawnCharacters) {
  for (const unsigned code : {0x00u, 0x20u, 0xFFu}) EXPECT_TRUE(blank(glyph(code))) << code;
  for (unsigned code = 1; code < 0xFF; ++code) {
    if (code != 0x20) {
      EXPECT_FALSE(blank(glyph(code))) << std::hex << code;
    }
  }
}

TEST_P(Font, EveryDrawnCharacterHasItsOwnGlyph) {
  // A character drawn with another one's glyph (a double line as a single one, a triangle as an
  // arrow) would repeat it.
  std::set<std::string> seen;  // each glyph's rows as bytes
  for (unsigned code = 1; code < 0xFF; ++code) {
    if (code == 0x20) continue;
    const Glyph rows = glyph(code);
    EXPECT_TRUE(seen.emplace(rows.begin(), rows.end()).second)
        << "duplicate glyph at " << std::hex << code;
  }
}

TEST_P(Font, LetterA) {
  const Glyph a = glyph('A');
  EXPECT_EQ(a[0] | a[1], 0) << "blank top rows";
  EXPECT_FALSE(below_baseline(a)) << "blank rows below the baseline";
  std::size_t apex = a.size();
  std::size_t crossbar = 0;
  for (std::size_t r = 0; r < a.size(); ++r) {
    EXPECT_EQ(mirrored7(a[r]), a[r]) << "symmetric, row " << r;
    EXPECT_EQ(a[r] & 0x01, 0) << "column 7 empty, row " << r;
    if (apex == a.size() && a[r] != 0) apex = r;
    if (a[r] == 0xFE) crossbar = r;
  }
  ASSERT_LT(apex, a.size());
  EXPECT_EQ(runs(a[apex]), 1) << "a single apex";
  EXPECT_GT(crossbar, apex + 2) << "a crossbar across the legs, below the apex";
  EXPECT_EQ(runs(a[crossbar + 1]), 2) << "two legs below the crossbar";
}

TEST_P(Font, LettersSitOnOneBaseline) {
  for (unsigned code = 'A'; code <= 'Z'; ++code) {
    const Glyph g = glyph(code);
    EXPECT_EQ(g[0] | g[1], 0) << static_cast<char>(code);
    if (code != 'Q') {
      EXPECT_FALSE(below_baseline(g)) << static_cast<char>(code);
    }
  }
  for (unsigned code = 'a'; code <= 'z'; ++code) {
    const Glyph g = glyph(code);
    const bool descender = code == 'g' || code == 'j' || code == 'p' || code == 'q' || code == 'y';
    EXPECT_EQ(below_baseline(g), descender) << static_cast<char>(code);
  }
}

TEST_P(Font, BlockElements) {
  const Glyph full = glyph(0xDB);
  const Glyph lower = glyph(0xDC);
  const Glyph left = glyph(0xDD);
  const Glyph right = glyph(0xDE);
  const Glyph upper = glyph(0xDF);
  // The half blocks: full rows from the edge to about the middle (within a row: the 16-line
  // fonts draw 7 rows above and 8 below a blank row 7), blank beyond it, never overlapping.
  const int upper_rows = full_rows_from_top(upper);
  const int lower_rows = full_rows_from_bottom(lower);
  EXPECT_LE(std::abs(upper_rows - height() / 2), 1) << upper_rows;
  EXPECT_LE(std::abs(lower_rows - height() / 2), 1) << lower_rows;
  EXPECT_LE(upper_rows + lower_rows, height());
  for (int r = 0; r < height(); ++r) {
    EXPECT_EQ(full[r], 0xFF) << "row " << r;
    EXPECT_EQ(lower[r], r >= height() - lower_rows ? 0xFF : 0x00) << "row " << r;
    EXPECT_EQ(upper[r], r < upper_rows ? 0xFF : 0x00) << "row " << r;
    EXPECT_EQ(left[r], 0xF0) << "row " << r;
    EXPECT_EQ(right[r], 0x0F) << "row " << r;
  }
  // Light, medium and dark shade, darker in that order.
  EXPECT_LT(pixels(glyph(0xB0)), pixels(glyph(0xB1)));
  EXPECT_LT(pixels(glyph(0xB1)), pixels(glyph(0xB2)));
  EXPECT_LT(pixels(glyph(0xB2)), pixels(full));
}

TEST_P(Font, BoxDrawingLines) {
  // 0xC4: one band of full rows, nothing else.
  const Glyph horizontal = glyph(0xC4);
  int full_rows = 0;
  for (int r = 0; r < height(); ++r) {
    EXPECT_TRUE(horizontal[r] == 0x00 || horizontal[r] == 0xFF) << "row " << r;
    if (horizontal[r] == 0xFF) {
      ++full_rows;
      if (full_rows > 1) {
        EXPECT_EQ(horizontal[r - 1], 0xFF) << "one band";
      }
    }
  }
  EXPECT_GE(full_rows, 1);

  // 0xB3: the same single stroke on every row; 0xBA and 0xCD: two strokes.
  const Glyph vertical = glyph(0xB3);
  const Glyph double_vertical = glyph(0xBA);
  const Glyph double_horizontal = glyph(0xCD);
  for (int r = 0; r < height(); ++r) {
    EXPECT_EQ(vertical[r], vertical[0]) << "row " << r;
    EXPECT_EQ(double_vertical[r], double_vertical[0]) << "row " << r;
  }
  EXPECT_EQ(runs(vertical[0]), 1);
  EXPECT_EQ(runs(double_vertical[0]), 2);
  int bands = 0;
  for (int r = 0; r < height(); ++r) {
    EXPECT_TRUE(double_horizontal[r] == 0x00 || double_horizontal[r] == 0xFF) << "row " << r;
    if (double_horizontal[r] == 0xFF && (r == 0 || double_horizontal[r - 1] == 0x00)) ++bands;
  }
  EXPECT_EQ(bands, 2);

  // Crossings are the lines laid over each other: single, double vertical, double horizontal.
  EXPECT_EQ(glyph(0xC5), united(vertical, horizontal));
  EXPECT_EQ(glyph(0xD7), united(double_vertical, horizontal));
  EXPECT_EQ(glyph(0xD8), united(vertical, double_horizontal));
}

TEST_P(Font, BoxDrawingCharactersMeetAtTheCellEdges) {
  // Every line of a box-drawing character leaves the cell where the straight lines do, so that
  // neighbouring characters join.
  const Glyph vertical = glyph(0xB3);
  const Glyph double_vertical = glyph(0xBA);
  const std::set<std::uint8_t> top_and_bottom = {0x00, vertical[0], double_vertical[0]};
  const std::set<unsigned> left_and_right = {0u, column_pattern(glyph(0xC4), 0),
                                             column_pattern(glyph(0xCD), 0)};
  for (unsigned code = 0xB3; code <= 0xDA; ++code) {
    const Glyph g = glyph(code);
    EXPECT_TRUE(top_and_bottom.contains(g[0])) << std::hex << code << " top";
    EXPECT_TRUE(top_and_bottom.contains(g[height() - 1])) << std::hex << code << " bottom";
    EXPECT_TRUE(left_and_right.contains(column_pattern(g, 0))) << std::hex << code << " left";
    EXPECT_TRUE(left_and_right.contains(column_pattern(g, 7))) << std::hex << code << " right";
  }
}

TEST_P(Font, MirroredSymbols) {
  // Right- and left-pointing triangle, right and left arrow: mirror images within the 7 columns
  // left of the gap, or within all 8 where the glyph fills the cell (the 16-line arrows' shafts).
  for (const auto& [right, left] : {std::array<unsigned, 2>{0x10, 0x11}, {0x1A, 0x1B}}) {
    const Glyph r = glyph(right);
    const Glyph l = glyph(left);
    EXPECT_NE(r, l);
    const bool fills_the_cell =
        std::any_of(r.begin(), r.end(), [](std::uint8_t row) { return row & 1; });
    for (int row = 0; row < height(); ++row) {
      EXPECT_EQ(mirrored(r[row], fills_the_cell ? 8 : 7), l[row])
          << std::hex << right << " row " << row;
    }
  }
}

}  // namespace
