// The picture the VGA adapter makes: the frame size the CRT controller sets, planar, CGA-style
// and chain-4 pictures through the attribute controller and the DAC, text with its attributes
// and cursor, the line compare split, and the conditions that show no picture. Expected pixels
// are worked out from the memory contents, the palette registers and the DAC.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <ios>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pc/vga/vga.hpp"
#include "support/print.hpp"
#include "support/vga_fixture.hpp"

namespace {

using pc::Vga;
using test::hex;
using test::VgaTest;
using test::WINDOW;

// ---- Picture ------------------------------------------------------------------------------------

// The 8-bit intensity of a 6-bit DAC component.
std::uint32_t intensity(std::uint32_t v) { return (v << 2) | (v >> 4); }
std::uint32_t rgb_of(const Vga::Rgb& c) {
  return (intensity(c.red) << 16) | (intensity(c.green) << 8) | intensity(c.blue);
}
// A DAC where every entry has a different colour.
void fill_dac(Vga& vga) {
  for (int i = 0; i < 256; ++i) {
    vga.set_dac(static_cast<std::uint8_t>(i),
                {static_cast<std::uint8_t>(i & 0x3F), static_cast<std::uint8_t>((i * 7) >> 2),
                 static_cast<std::uint8_t>(63 - (i >> 2))});
  }
}

// The adapter's picture is `width` x `height` pixels, pixel (x, y) the colour of DAC entry
// `entry(x, y)`; else the size, or the count of differing pixels and the first of them.
::testing::AssertionResult shows(const Vga& vga, unsigned width, unsigned height,
                                 const std::function<unsigned(unsigned x, unsigned y)>& entry) {
  pc::Frame frame;
  vga.render(frame);
  if (frame.width != static_cast<int>(width) || frame.height != static_cast<int>(height)) {
    return ::testing::AssertionFailure()
           << "the picture is " << frame.width << " x " << frame.height << ", expected " << width
           << " x " << height;
  }
  int differing = 0;
  std::ostringstream first;
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const unsigned index = entry(x, y);
      const std::uint32_t expected = rgb_of(vga.dac(static_cast<std::uint8_t>(index)));
      const std::uint32_t shown = frame.pixels[y * width + x];
      if (shown != expected && ++differing == 1) {
        first << "; first: pixel (" << x << ", " << y << ") is " << std::hex << shown
              << ", expected " << expected << " (DAC entry " << index << ")";
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ" << first.str();
}

struct SizeCase {
  const char* name;
  std::uint8_t cr01, cr07, cr09, cr12, cr17, clocking, mode_control;
  int width, height;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.name << ": CR 01h " << hex(c.cr01) << ", 07h " << hex(c.cr07) << ", 09h " << hex(c.cr09)
       << ", 12h " << hex(c.cr12) << ", 17h " << hex(c.cr17) << ", clocking " << hex(c.clocking)
       << ", mode control " << hex(c.mode_control) << ": " << c.width << " x " << c.height;
}

class FrameSizeTest : public VgaTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FrameSizeTest, FollowsTheCrtController) {
  const SizeCase& c = GetParam();
  vga.set_crtc(0x01, c.cr01);
  vga.set_crtc(0x07, c.cr07);
  vga.set_crtc(0x09, c.cr09);
  vga.set_crtc(0x12, c.cr12);
  vga.set_crtc(0x17, c.cr17);
  vga.set_sequencer(1, c.clocking);
  vga.set_attribute(0x10, c.mode_control);
  pc::Frame frame;
  vga.render(frame);
  EXPECT_EQ(frame.width, c.width);
  EXPECT_EQ(frame.height, c.height);
  EXPECT_EQ(frame.pixels.size(), static_cast<std::size_t>(c.width * c.height));
}

// Width: (CRTC 01h + 1) characters of 8 or 9 dots, 256-colour pixels two dots wide. Height:
// vertical display end (CRTC 12h, bit 8 in 07h bit 1, bit 9 in 07h bit 6) + 1 scan lines, shown
// once per double scan and, in graphics modes without address substitution, once per
// character row.
INSTANTIATE_TEST_SUITE_P(
    Modes, FrameSizeTest,
    ::testing::Values(SizeCase{"mode_12h", 0x4F, 0x3E, 0x40, 0xDF, 0xE3, 0x01, 0x01, 640, 480},
                      SizeCase{"mode_13h", 0x4F, 0x1F, 0x41, 0x8F, 0xA3, 0x01, 0x41, 320, 200},
                      SizeCase{"text_8x14", 0x4F, 0x1F, 0x4D, 0x5D, 0xA3, 0x01, 0x00, 640, 350},
                      SizeCase{"text_9x16", 0x4F, 0x1F, 0x4F, 0x8F, 0xA3, 0x00, 0x0C, 720, 400},
                      SizeCase{"double_scan", 0x27, 0x1F, 0x80, 0x8F, 0xE3, 0x09, 0x01, 320, 200},
                      SizeCase{"cga_interleave", 0x4F, 0x1F, 0xC1, 0x8F, 0xC2, 0x01, 0x01, 640,
                               200},
                      SizeCase{"clamped", 0xFF, 0x42, 0x00, 0xFF, 0xE3, 0x01, 0x01, 800, 600}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A 16 x 4 planar picture: 2 characters per line, a line of 4 bytes in memory, starting at
// offset 10h. Pixel (x, y) of memory has colour (x + 3y) mod 16.
constexpr std::uint8_t SMALL_WIDTH = 16, SMALL_HEIGHT = 4, LINE_BYTES = 4;
constexpr std::uint8_t SMALL_START = 0x10;

unsigned pattern(unsigned x, unsigned y) { return (x + 3 * y) & 15; }

struct PaletteCase {
  const char* name;
  unsigned palette_step, palette_base;  // palette register i = (base + step * i) mod 64
  std::uint8_t plane_enable, mode_control, colour_select, pel_mask, panning;
};

void PrintTo(const PaletteCase& c, std::ostream* out) {
  *out << c.name << ": palette register i = (" << c.palette_base << " + " << c.palette_step
       << " i) mod 64, plane enable " << hex(c.plane_enable) << ", mode control "
       << hex(c.mode_control) << ", colour select " << hex(c.colour_select) << ", PEL mask "
       << hex(c.pel_mask) << ", panning " << hex(c.panning);
}

class PlanarPictureTest : public VgaTest, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(PlanarPictureTest, GoesThroughPaletteColourSelectPelMaskAndDac) {
  const PaletteCase& c = GetParam();
  out(0x3C2, 0x63);
  seq(1, 0x01);
  crtc(0x01, SMALL_WIDTH / 8 - 1);
  crtc(0x07, 0x00);
  crtc(0x09, 0x00);
  crtc(0x12, SMALL_HEIGHT - 1);
  crtc(0x13, LINE_BYTES / 2);
  crtc(0x0C, 0x00);
  crtc(0x0D, SMALL_START);
  crtc(0x17, 0xE3);
  crtc(0x18, 0xFF);
  std::array<std::uint8_t, 16> palette{};
  for (std::uint8_t i = 0; i < 16; ++i) {
    palette[i] = static_cast<std::uint8_t>((c.palette_base + c.palette_step * i) & 0x3F);
    attr(i, palette[i]);
  }
  attr(0x10, c.mode_control);
  attr(0x12, c.plane_enable);
  attr(0x13, c.panning);
  attr(0x14, c.colour_select);
  out(0x3C6, c.pel_mask);
  fill_dac(vga);
  for (unsigned y = 0; y < SMALL_HEIGHT; ++y) {
    for (unsigned x = 0; x < LINE_BYTES * 8u; ++x) {
      const std::uint32_t offset = SMALL_START + y * LINE_BYTES + x / 8;
      for (unsigned p = 0; p < 4; ++p) {
        const unsigned bit = (pattern(x, y) >> p) & 1;
        const unsigned old = vga.plane_byte(static_cast<int>(p), offset);
        vga.set_plane_byte(static_cast<int>(p), offset,
                           static_cast<std::uint8_t>(old | (bit << (7 - x % 8))));
      }
    }
  }

  EXPECT_TRUE(shows(vga, SMALL_WIDTH, SMALL_HEIGHT, [&](unsigned x, unsigned y) {
    const unsigned colour = pattern(x + c.panning, y) & c.plane_enable;
    unsigned index = palette[colour];
    if (c.mode_control & 0x80) index = (index & 0x0F) | ((c.colour_select & 0x03) << 4);
    index |= (c.colour_select & 0x0C) << 4;
    return index & c.pel_mask;
  }));
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, PlanarPictureTest,
    ::testing::Values(PaletteCase{"identity", 1, 0, 0x0F, 0x01, 0x00, 0xFF, 0},
                      PaletteCase{"scrambled", 5, 3, 0x0F, 0x01, 0x00, 0xFF, 0},
                      PaletteCase{"colour_select_7_6", 5, 3, 0x0F, 0x01, 0x0C, 0xFF, 0},
                      PaletteCase{"colour_select_5_4", 63, 0x3F, 0x0F, 0x81, 0x0B, 0xFF, 0},
                      PaletteCase{"plane_enable", 1, 0x20, 0x05, 0x01, 0x00, 0xFF, 0},
                      PaletteCase{"pel_mask", 7, 1, 0x0F, 0x01, 0x0C, 0x1E, 0},
                      PaletteCase{"panning", 1, 0, 0x0F, 0x01, 0x00, 0xFF, 5}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(VgaTest, LineCompareSplitsTheScreenAndStopsPanningBelow) {
  // 16 x 8 planar picture from offset 100h, panned by 3; after scan line 3 the display restarts
  // at offset 0 without panning (attribute 10h bit 5).
  out(0x3C2, 0x63);
  seq(1, 0x01);
  crtc(0x01, 1);
  crtc(0x07, 0x00);
  crtc(0x09, 0x00);
  crtc(0x0C, 0x01);
  crtc(0x0D, 0x00);
  crtc(0x12, 7);
  crtc(0x13, 2);
  crtc(0x17, 0xE3);
  crtc(0x18, 3);
  identity_palette();
  attr(0x10, 0x21);
  attr(0x13, 3);
  fill_dac(vga);
  const auto top = [](unsigned x, unsigned y) { return (x + y) & 15u; };
  const auto bottom = [](unsigned x, unsigned y) { return (2 * x + 5 * y + 1) & 15u; };
  for (unsigned y = 0; y < 4; ++y) {
    for (unsigned x = 0; x < 32; ++x) {
      for (unsigned p = 0; p < 4; ++p) {
        const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
        for (const auto& [offset, colour] : {std::pair{0x100 + y * 4 + x / 8, top(x, y)},
                                             std::pair{y * 4 + x / 8, bottom(x, y)}}) {
          const unsigned old = vga.plane_byte(static_cast<int>(p), offset);
          if ((colour >> p) & 1) {
            vga.set_plane_byte(static_cast<int>(p), offset, static_cast<std::uint8_t>(old | bit));
          }
        }
      }
    }
  }
  EXPECT_TRUE(shows(vga, 16, 8, [&](unsigned x, unsigned y) {
    return y <= 3 ? top(x + 3, y) : bottom(x, y - 4);
  }));
}

TEST_F(VgaTest, CgaShiftModeShowsTwoBitPixelsFromInterleavedLines) {
  // A 16 x 4 picture laid out as in mode 04h: odd/even memory at B8000h, even lines in the first
  // 8 KB and odd lines in the second (CRTC 17h bit 0 clear), 2 bits a pixel, leftmost in bits
  // 7-6 of the processor byte.
  out(0x3C2, 0x63);
  seq(1, 0x01);
  seq(2, 0x03);
  seq(4, 0x02);
  gc(5, 0x30);
  gc(6, 0x0F);
  gc(8, 0xFF);
  crtc(0x01, 1);
  crtc(0x09, 0x01);
  crtc(0x12, 3);
  crtc(0x13, 1);  // 4 bytes a line
  crtc(0x17, 0xA2);
  crtc(0x18, 0xFF);
  identity_palette();
  attr(0x10, 0x01);
  fill_dac(vga);
  const auto byte_of = [](unsigned y, unsigned k) {
    return static_cast<std::uint8_t>(0x1B * (4 * y + k) + 0x5C);
  };
  for (unsigned y = 0; y < 4; ++y) {
    for (unsigned k = 0; k < 4; ++k) {
      vga.write(0xB8000 + 0x2000 * (y & 1) + 4 * (y >> 1) + k, byte_of(y, k));
    }
  }
  EXPECT_TRUE(shows(vga, 16, 4, [&](unsigned x, unsigned y) {
    return (byte_of(y, x / 4) >> (6 - 2 * (x % 4))) & 3u;
  }));
}

TEST_F(VgaTest, ChainFourPictureShowsBytesWrittenAtA0000) {
  // A 16 x 2 256-colour picture written by the processor as in mode 13h.
  out(0x3C2, 0x63);
  seq(1, 0x01);
  seq(2, 0x0F);
  seq(4, 0x0E);
  gc(5, 0x40);
  gc(6, 0x05);
  gc(8, 0xFF);
  crtc(0x01, 3);     // 4 characters of 8 dots, 2 dots a pixel
  crtc(0x09, 0x01);  // two scan lines a row
  crtc(0x12, 3);
  crtc(0x13, 2);  // 16 bytes a row
  crtc(0x14, 0x40);
  crtc(0x17, 0xA3);
  crtc(0x18, 0xFF);
  identity_palette();
  attr(0x10, 0x41);
  fill_dac(vga);
  for (std::uint32_t n = 0; n < 32; ++n)
    vga.write(WINDOW + n, static_cast<std::uint8_t>(0x9D * n + 7));

  EXPECT_TRUE(
      shows(vga, 16, 2, [](unsigned x, unsigned y) { return (0x9D * (16 * y + x) + 7) & 0xFFu; }));
}

// A small text screen as mode 03h programs it: `columns` characters a row of 8 or 9 dots
// (Sequencer 1 bit 0 in `clocking`), two rows of two scan lines each, `stride` characters a row in
// memory (an even number), written by the processor at B8000h; no cursor, the identity palette and
// a DAC whose entries all differ. Characters are numbered from 0 at B8000h.
class TextScreenTest : public VgaTest {
 protected:
  struct Character {
    std::uint8_t code, attribute;
    std::array<std::uint8_t, 2> glyph;  // scan lines 0 and 1
  };

  void text_screen(std::uint8_t clocking, std::uint8_t mode_control, std::uint8_t columns,
                   std::uint8_t stride) {
    out(0x3C2, 0x67);
    seq(1, clocking);
    seq(2, 0x03);
    seq(3, 0x00);
    seq(4, 0x02);
    gc(5, 0x10);
    gc(6, 0x0E);
    gc(8, 0xFF);
    crtc(0x01, static_cast<std::uint8_t>(columns - 1));
    crtc(0x09, 0x01);
    crtc(0x0A, 0x20);  // no cursor
    crtc(0x12, 3);
    crtc(0x13, static_cast<std::uint8_t>(stride / 2));
    crtc(0x14, 0x1F);
    crtc(0x17, 0xA3);
    crtc(0x18, 0xFF);
    identity_palette();
    attr(0x10, mode_control);
    fill_dac(vga);
  }

  // Writes the characters from number 0 on, and their glyphs into character map 0 of plane 2.
  template <std::size_t N>
  void put_characters(const std::array<Character, N>& characters) {
    for (unsigned n = 0; n < N; ++n) {
      vga.write(0xB8000 + 2 * n, characters[n].code);
      vga.write(0xB8000 + 2 * n + 1, characters[n].attribute);
      for (unsigned row = 0; row < 2; ++row) {
        vga.set_plane_byte(2, characters[n].code * 32u + row, characters[n].glyph[row]);
      }
    }
  }

  // The DAC entry of dot `dot` (0 to 8) of scan line `row` of `c`: its glyph's bit, the ninth dot
  // that of the eighth for the line graphics characters C0h-DFh when `line_graphics`, else the
  // background; the foreground in attribute bits 0-3, the background in bits 4-7 (4-6 when
  // `blink`).
  static unsigned dot_colour(const Character& c, unsigned dot, unsigned row, bool line_graphics,
                             bool blink) {
    const unsigned glyph = c.glyph[row];
    bool on = dot < 8 ? (glyph >> (7 - dot)) & 1 : false;
    if (dot == 8 && line_graphics && c.code >= 0xC0 && c.code <= 0xDF) on = glyph & 1;
    const unsigned foreground = c.attribute & 0x0Fu;
    const unsigned background = (c.attribute >> 4) & (blink ? 0x07u : 0x0Fu);
    return on ? foreground : background;
  }
};

struct TextCase {
  const char* name;
  std::uint8_t clocking;      // Sequencer 1: bit 0 for 8-dot characters
  std::uint8_t mode_control;  // attribute 10h: bit 2 line graphics, bit 3 blink
};

void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.name << ": clocking " << hex(c.clocking) << ", mode control " << hex(c.mode_control);
}

class TextPictureTest : public TextScreenTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextPictureTest, DrawsGlyphsFromPlane2InAttributeColours) {
  // 2 x 2 characters.
  const TextCase& c = GetParam();
  const unsigned dots = (c.clocking & 1) ? 8 : 9;
  text_screen(c.clocking, c.mode_control, 2, 2);
  attr(0x13, dots == 9 ? 0x08 : 0x00);  // no panning (0 pans 9-dot characters by one dot)
  const std::array<Character, 4> characters = {{{0x41, 0x1E, {0x81, 0x7E}},
                                                {0xC4, 0x9C, {0x0F, 0xF1}},
                                                {0xDB, 0x70, {0xFF, 0xFF}},
                                                {0x07, 0xF1, {0x3C, 0x00}}}};
  put_characters(characters);

  const bool blink = c.mode_control & 0x08;
  const bool line_graphics = c.mode_control & 0x04;
  EXPECT_TRUE(shows(vga, 2 * dots, 4, [&](unsigned x, unsigned y) {
    const unsigned n = (y / 2) * 2 + x / dots;
    return dot_colour(characters[n], x % dots, y % 2, line_graphics, blink);
  }));
}

INSTANTIATE_TEST_SUITE_P(Attributes, TextPictureTest,
                         ::testing::Values(TextCase{"bright_background", 0x01, 0x00},
                                           TextCase{"blink", 0x01, 0x08},
                                           TextCase{"nine_dots", 0x00, 0x00},
                                           TextCase{"nine_dots_line_graphics", 0x00, 0x04}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct PanningCase {
  unsigned dots;     // 8 or 9 a character
  std::uint8_t pel;  // attribute 13h
  unsigned shift;    // dots the picture moves left
};

void PrintTo(const PanningCase& c, std::ostream* out) {
  *out << c.dots << "-dot characters, PEL panning " << hex(c.pel) << ": " << c.shift
       << " dots left";
}

// Horizontal pel panning in text modes, as IBM documents attribute 13h: with 9-dot characters the
// values 0 to 7 move the picture left by 1 to 8 dots and 8 by none; with 8-dot characters the
// values 0 to 7 move it by as many dots. (The documentation leaves 9 to 15, and 8 to 15 with
// 8-dot characters, undefined.)
std::vector<PanningCase> panning_cases() {
  constexpr std::array<unsigned, 9> NINE_DOT_SHIFT = {1, 2, 3, 4, 5, 6, 7, 8, 0};
  constexpr std::array<unsigned, 8> EIGHT_DOT_SHIFT = {0, 1, 2, 3, 4, 5, 6, 7};
  std::vector<PanningCase> cases;
  for (std::uint8_t pel = 0; pel < NINE_DOT_SHIFT.size(); ++pel) {
    cases.push_back({9, pel, NINE_DOT_SHIFT[pel]});
  }
  for (std::uint8_t pel = 0; pel < EIGHT_DOT_SHIFT.size(); ++pel) {
    cases.push_back({8, pel, EIGHT_DOT_SHIFT[pel]});
  }
  return cases;
}

class TextPanningTest : public TextScreenTest, public ::testing::WithParamInterface<PanningCase> {};

TEST_P(TextPanningTest, MovesThePictureLeftByTheDocumentedDots) {
  // Two characters a row shown of four in memory: the panned dots come from the third. The line
  // graphics characters and their ninth dots make every shift show.
  const PanningCase& c = GetParam();
  text_screen(c.dots == 8 ? 0x01 : 0x00, 0x04, 2, 4);
  attr(0x13, c.pel);
  const std::array<Character, 8> characters = {{{0xC4, 0x1E, {0x81, 0x35}},
                                                {0x41, 0x2C, {0x6B, 0xF0}},
                                                {0xD9, 0x3A, {0x0D, 0xA7}},
                                                {0x00, 0x00, {0x00, 0x00}},
                                                {0xDB, 0x4F, {0xC3, 0x1D}},
                                                {0xC1, 0x5B, {0x59, 0x8E}},
                                                {0x07, 0x69, {0xE2, 0x4B}},
                                                {0x00, 0x00, {0x00, 0x00}}}};
  put_characters(characters);

  EXPECT_TRUE(shows(vga, 2 * c.dots, 4, [&](unsigned x, unsigned y) {
    const unsigned dot = x + c.shift;  // of the row's characters, from the row's first
    const Character& character = characters[(y / 2) * 4 + dot / c.dots];
    return dot_colour(character, dot % c.dots, y % 2, true, false);
  }));
}

INSTANTIATE_TEST_SUITE_P(Values, TextPanningTest, ::testing::ValuesIn(panning_cases()),
                         [](const auto& param_info) {
                           return std::to_string(param_info.param.dots) + "_dots_pel_" +
                                  std::to_string(param_info.param.pel);
                         });

TEST_F(VgaTest, TextCursorFillsItsScanLinesInTheForeground) {
  out(0x3C2, 0x67);
  seq(1, 0x01);
  crtc(0x01, 1);
  crtc(0x09, 0x03);  // 4 scan lines a character
  crtc(0x0A, 0x02);  // cursor lines 2-3
  crtc(0x0B, 0x03);
  crtc(0x0E, 0x00);
  crtc(0x0F, 0x01);  // at the second character
  crtc(0x12, 3);
  crtc(0x13, 1);
  crtc(0x14, 0x1F);
  crtc(0x17, 0xA3);
  crtc(0x18, 0xFF);
  identity_palette();
  fill_dac(vga);
  for (std::uint32_t n = 0; n < 2; ++n) {
    vga.set_plane_byte(0, 2 * n, 0x20);  // blank glyph
    vga.set_plane_byte(1, 2 * n, 0x4A);
  }
  EXPECT_TRUE(shows(vga, 16, 4, [](unsigned x, unsigned y) {
    const bool cursor = x >= 8 && y >= 2;
    return cursor ? 0x0Au : 0x04u;
  }));
}

struct BlankCase {
  const char* name;
  std::uint8_t clocking, cr17;
  bool palette_address_source;
  bool overscan;  // else black
};

void PrintTo(const BlankCase& c, std::ostream* out) {
  *out << c.name << ": clocking " << hex(c.clocking) << ", CR 17h " << hex(c.cr17)
       << ", palette address source " << c.palette_address_source << ": "
       << (c.overscan ? "overscan" : "black");
}

class BlankScreenTest : public VgaTest, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(BlankScreenTest, ShowsNoPicture) {
  const BlankCase& c = GetParam();
  vga.set_crtc(0x01, 0x4F);
  vga.set_crtc(0x07, 0x3E);
  vga.set_crtc(0x12, 0xDF);
  vga.set_crtc(0x17, c.cr17);
  vga.set_sequencer(1, c.clocking);
  vga.set_attribute(0x10, 0x01);
  vga.set_attribute(0x11, 0x2A);
  vga.set_attribute(0x12, 0x0F);
  vga.set_attribute(0x05, 0x05);
  fill_dac(vga);
  for (std::uint32_t offset = 0; offset < 80 * 480; ++offset) {
    vga.set_plane_byte(0, offset, 0xFF);
    vga.set_plane_byte(2, offset, 0xFF);
  }
  reset_flip_flop();
  out(0x3C0, c.palette_address_source ? 0x20 : 0x00);
  pc::Frame frame;
  vga.render(frame);
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  const std::uint32_t expected = c.overscan ? rgb_of(vga.dac(0x2A)) : 0;
  for (std::uint32_t pixel : frame.pixels) ASSERT_EQ(pixel, expected);
}

INSTANTIATE_TEST_SUITE_P(Conditions, BlankScreenTest,
                         ::testing::Values(BlankCase{"palette_loading", 0x01, 0xE3, false, true},
                                           BlankCase{"screen_off", 0x21, 0xE3, true, false},
                                           BlankCase{"crtc_reset", 0x01, 0x63, true, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(VgaTest, RenderReusesAndResizesTheFrame) {
  pc::Frame frame{7, 7, std::vector<std::uint32_t>(49, 0x123456)};
  vga.set_crtc(0x01, 0x4F);
  vga.set_crtc(0x07, 0x3E);
  vga.set_crtc(0x12, 0xDF);
  vga.set_crtc(0x17, 0xE3);
  vga.set_attribute(0x10, 0x01);
  vga.set_sequencer(1, 0x01);
  vga.render(frame);
  EXPECT_EQ(frame.pixels.size(), 640u * 480u);
  vga.set_crtc(0x12, 0x5D);
  vga.set_crtc(0x07, 0x1F);
  vga.render(frame);
  EXPECT_EQ(frame.height, 350);
  EXPECT_EQ(frame.pixels.size(), 640u * 350u);
}

}  // namespace
