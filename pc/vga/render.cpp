// The VGA adapter's picture: what the CRT controller fetches from the planes, serialised by the
// graphics controller, coloured by the attribute controller and the DAC.
//
// The picture is walked as the CRT controller walks it: one memory address per character clock,
// a row scan counter that advances once per scan line (every other line when double scanning),
// and a new row start every time the row scan counter passes the maximum scan line. The frame is
// the active display only (no overscan) in logical pixels: scan lines that repeat the one above
// them because of double scanning or a maximum scan line above 0 in graphics modes are shown
// once, and 256-colour pixels, two dots wide on the monitor, are one pixel.
//
// Modelled: start address, byte panning and preset row scan (CRTC 08h), offset, byte / word /
// doubleword addressing with the address wrap bit, count by 2 and by 4, the CGA and Hercules
// address substitutions (CRTC 17h bits 0-1), line compare (split screen, with attribute 10h bit 5
// resetting the panning below it), horizontal pel panning, the three shift register modes
// (planar, CGA interleaved, 256 colours), 8 and 9 dot characters with the line graphics
// extension, character maps A and B, the underline and the cursor. A blank screen (Sequencer 1
// screen off, CRTC 17h bit 7 holding the timing in reset, or the attribute controller with the
// palette address source clear) shows only black, or the overscan colour for the last one.
//
// Blinking: with attribute 10h bit 3 set, attribute bit 7 selects blinking instead of a bright
// background; the frame shows the blinking characters and the cursor in their visible phase.
#include <algorithm>

#include "pc/vga/vga.hpp"

namespace pc {

namespace {

// Plane byte b spread to eight bytes, byte i holding bit 7 - i of b (the pixel i from the left).
constexpr std::array<std::uint64_t, 256> SPREAD = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned i = 0; i < 8; ++i) {
      if (b & (0x80u >> i)) table[b] |= std::uint64_t{1} << (8 * i);
    }
  }
  return table;
}();

// The character map offsets in plane 2 for the map numbers 0 to 7 of Sequencer 3.
constexpr std::array<std::uint32_t, 8> CHARACTER_MAPS = {0x0000, 0x4000, 0x8000, 0xC000,
                                                         0x2000, 0x6000, 0xA000, 0xE000};

constexpr std::uint32_t to_rgb(Vga::Rgb colour) {
  const auto scale = [](std::uint32_t v) { return (v << 2) | (v >> 4); };
  return (scale(colour.red) << 16) | (scale(colour.green) << 8) | scale(colour.blue);
}

// Characters clocks beyond the display end are fetched for panning; the line buffer holds the
// widest frame plus two characters.
constexpr int LINE_CAPACITY = Vga::MAX_FRAME_WIDTH + 2 * 9;

}  // namespace

void Vga::render(Frame& frame) const {
  const std::array<std::uint8_t, 25>& cr = crtc_;
  const std::uint8_t mode_control = attribute_[0x10];
  const bool graphics_mode = (mode_control & 0x01) != 0;
  const bool eight_bit = graphics_mode && (mode_control & 0x40) != 0;
  const int dots = graphics_mode ? 8 : (sequencer_[1] & 0x01) ? 8 : 9;
  const int columns = cr[0x01] + 1;

  const int scan_lines = (cr[0x12] | ((cr[0x07] & 0x02) << 7) | ((cr[0x07] & 0x40) << 3)) + 1;
  const bool double_scan = (cr[0x09] & 0x80) != 0;
  const int max_scan = cr[0x09] & 0x1F;
  const bool substitutes = (cr[0x17] & 0x03) != 0x03;
  int repeat = double_scan ? 2 : 1;
  if (graphics_mode && !substitutes) repeat *= max_scan + 1;

  const int width = std::min(columns * dots / (eight_bit ? 2 : 1), MAX_FRAME_WIDTH);
  const int height = std::clamp(scan_lines / repeat, 1, MAX_FRAME_HEIGHT);
  frame.width = width;
  frame.height = height;
  frame.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));

  // The 16 attribute colours and, for 256-colour pixels, the 256 DAC colours.
  const std::uint8_t colour_select = attribute_[0x14];
  const unsigned plane_enable = attribute_[0x12] & 0x0Fu;
  std::array<std::uint32_t, 16> colours{};
  std::array<std::uint8_t, 16> nibbles{};
  for (unsigned p = 0; p < 16; ++p) {
    const unsigned palette = attribute_[p & plane_enable];
    unsigned index = (mode_control & 0x80) ? (palette & 0x0Fu) | ((colour_select & 0x03u) << 4)
                                           : palette & 0x3Fu;
    index |= (colour_select & 0x0Cu) << 4;
    colours[p] = to_rgb(dac_[index & dac_mask_]);
    nibbles[p] = static_cast<std::uint8_t>(palette & 0x0Fu);
  }
  std::array<std::uint32_t, 256> colours256{};
  if (eight_bit) {
    for (unsigned b = 0; b < 256; ++b) {
      const unsigned pair = (unsigned{nibbles[b >> 4]} << 4) | nibbles[b & 0x0F];
      colours256[b] = to_rgb(dac_[pair & dac_mask_]);
    }
  }

  const bool blank = (sequencer_[1] & 0x20) || !(cr[0x17] & 0x80);
  if (blank || !(attribute_index_ & 0x20)) {
    const std::uint32_t fill = blank ? 0 : to_rgb(dac_[attribute_[0x11] & dac_mask_]);
    std::fill(frame.pixels.begin(), frame.pixels.end(), fill);
    return;
  }

  // CRT controller addressing.
  const bool doubleword = (cr[0x14] & 0x40) != 0;
  const bool word = !doubleword && !(cr[0x17] & 0x40);
  const unsigned wrap_bit = (cr[0x17] & 0x20) ? 15 : 13;
  const unsigned count_shift = (cr[0x14] & 0x20) ? 2 : (cr[0x17] & 0x08) ? 1 : 0;
  const auto address = [&](std::uint32_t ma, unsigned row_scan) {
    std::uint32_t a = ma;  // ma is the 16-bit memory address counter
    if (doubleword) {
      a = (ma << 2) | ((ma >> 14) & 0x03u);
    } else if (word) {
      a = (ma << 1) | ((ma >> wrap_bit) & 0x01u);
    }
    if (!(cr[0x17] & 0x01)) a = (a & ~0x2000u) | ((row_scan & 0x01u) << 13);
    if (!(cr[0x17] & 0x02)) a = (a & ~0x4000u) | ((row_scan & 0x02u) << 13);
    return a & 0xFFFFu;
  };
  const std::uint32_t row_offset = 2u * cr[0x13];
  const std::uint32_t start = ((std::uint32_t{cr[0x0C]} << 8) | cr[0x0D]) + ((cr[0x08] >> 5) & 3u);
  const int line_compare = cr[0x18] | ((cr[0x07] & 0x10) << 4) | ((cr[0x09] & 0x40) << 3);

  // Horizontal pel panning, in frame pixels.
  const unsigned pel = attribute_[0x13] & 0x0Fu;
  int pan = 0;
  if (eight_bit) {
    pan = static_cast<int>((pel >> 1) & 0x03u);
  } else if (dots == 9) {
    pan = pel >= 8 ? 0 : static_cast<int>(pel) + 1;
  } else {
    pan = static_cast<int>(pel & 0x07u);
  }

  // Text mode.
  const unsigned map_select = sequencer_[3];
  const std::uint32_t map_a =
      CHARACTER_MAPS[((map_select >> 2) & 0x03u) | ((map_select >> 3) & 0x04u)];
  const std::uint32_t map_b = CHARACTER_MAPS[(map_select & 0x03u) | ((map_select >> 2) & 0x04u)];
  const bool blink = (mode_control & 0x08) != 0;
  const bool line_graphics = (mode_control & 0x04) != 0;
  const unsigned underline = cr[0x14] & 0x1Fu;
  const bool cursor_on = !(cr[0x0A] & 0x20);
  const unsigned cursor_start = cr[0x0A] & 0x1Fu;
  const unsigned cursor_end = cr[0x0B] & 0x1Fu;
  const std::uint32_t cursor = (std::uint32_t{cr[0x0E]} << 8) | cr[0x0F];

  const unsigned shift_mode = (graphics_[5] & 0x40) ? 2 : (graphics_[5] & 0x20) ? 1 : 0;
  std::array<std::uint32_t, LINE_CAPACITY> line{};

  const auto draw_line = [&](std::uint32_t row_start, unsigned row_scan, int shift,
                             std::uint32_t* out) {
    const int needed = width + shift;
    int produced = 0;
    for (std::uint32_t clock = 0; produced < needed; ++clock) {
      const std::uint32_t ma = (row_start + (clock >> count_shift)) & 0xFFFFu;
      const std::uint32_t word_value = planes_[address(ma, row_scan)];
      std::uint32_t* dot = line.data() + produced;
      if (graphics_mode) {
        // Eight 4-bit values for the character clock, leftmost in byte 0.
        std::uint64_t values;
        if (shift_mode == 2) {
          values = 0;
          for (unsigned plane = 0; plane < 4; ++plane) {
            const std::uint64_t b = (word_value >> (8 * plane)) & 0xFFu;
            values |= ((b >> 4) | ((b & 0x0Fu) << 8)) << (16 * plane);
          }
        } else if (shift_mode == 1) {
          values = 0;
          for (unsigned i = 0; i < 8; ++i) {
            const unsigned high = i < 4 ? 0 : 8;
            const unsigned bit = 6 - 2 * (i & 3u);
            const std::uint64_t low_pair = (word_value >> (high + bit)) & 0x03u;
            const std::uint64_t high_pair = (word_value >> (16 + high + bit)) & 0x03u;
            values |= (low_pair | (high_pair << 2)) << (8 * i);
          }
        } else {
          values = SPREAD[word_value & 0xFFu] | (SPREAD[(word_value >> 8) & 0xFFu] << 1) |
                   (SPREAD[(word_value >> 16) & 0xFFu] << 2) |
                   (SPREAD[(word_value >> 24) & 0xFFu] << 3);
        }
        if (eight_bit) {
          for (unsigned i = 0; i < 4; ++i) {
            const auto pair = static_cast<unsigned>((values >> (16 * i)) & 0x0F0Fu);
            dot[i] = colours256[((pair & 0x0Fu) << 4) | (pair >> 8)];
          }
          produced += 4;
        } else {
          for (unsigned i = 0; i < 8; ++i) dot[i] = colours[(values >> (8 * i)) & 0x0Fu];
          produced += 8;
        }
      } else {
        const unsigned character = word_value & 0xFFu;
        const unsigned attr = (word_value >> 8) & 0xFFu;
        const std::uint32_t map = (attr & 0x08u) ? map_a : map_b;
        unsigned glyph = (planes_[(map + character * 32 + row_scan) & 0xFFFFu] >> 16) & 0xFFu;
        if (row_scan == underline && (attr & 0x77u) == 0x01u) glyph = 0xFF;
        if (cursor_on && ma == cursor && row_scan >= cursor_start && row_scan <= cursor_end) {
          glyph = 0xFF;
        }
        const std::uint32_t foreground = colours[attr & 0x0Fu];
        const std::uint32_t background = colours[(attr >> 4) & (blink ? 0x07u : 0x0Fu)];
        for (unsigned i = 0; i < 8; ++i) dot[i] = (glyph & (0x80u >> i)) ? foreground : background;
        if (dots == 9) {
          const bool extend = line_graphics && (character & 0xE0u) == 0xC0u;
          dot[8] = (extend && (glyph & 0x01u)) ? foreground : background;
        }
        produced += dots;
      }
    }
    std::copy_n(line.data() + shift, width, out);
  };

  std::uint32_t row_start = start;
  unsigned row_scan = cr[0x08] & 0x1Fu;
  bool second_scan = false;
  int shift = pan;
  int y = 0;
  for (int scan = 0; y < height; ++scan) {
    if (scan % repeat == 0) {
      draw_line(
          row_start, row_scan, shift,
          frame.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
      ++y;
    }
    if (scan == line_compare) {
      row_start = 0;
      row_scan = 0;
      second_scan = false;
      if (mode_control & 0x20) shift = 0;
      continue;
    }
    if (double_scan && !second_scan) {
      second_scan = true;
      continue;
    }
    second_scan = false;
    if (row_scan == static_cast<unsigned>(max_scan)) {
      row_scan = 0;
      row_start += row_offset;
    } else {
      row_scan = (row_scan + 1) & 0x1Fu;
    }
  }
}

}  // namespace pc
