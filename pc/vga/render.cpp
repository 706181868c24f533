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
#include <cstring>

#include "pc/vga/vga.hpp"

namespace pc {

using namespace vga;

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

// DAC entry `index` through the PEL mask, as 0x00RRGGBB.
std::uint32_t dac_colour(const Vga::Registers& r, std::uint32_t index) {
  return to_rgb(r.dac.table[index & r.dac.mask & 0xFFu]);
}

// The colours of the 4-bit pixel values 0 to 15: the attribute controller's palette register
// (through Colour Plane Enable), bits 4-7 of the DAC index from Colour Select, the DAC.
std::array<std::uint32_t, 16> attribute_colours(const Vga::Registers& r) {
  const std::uint32_t mode_control = r.attribute.file[ATTR_MODE_CONTROL];
  const std::uint32_t colour_select = r.attribute.file[ATTR_COLOUR_SELECT];
  const std::uint32_t plane_enable = r.attribute.file[ATTR_PLANE_ENABLE] & PLANE_ENABLE_BITS;
  std::array<std::uint32_t, 16> colours{};
  for (std::uint32_t p = 0; p < 16; ++p) {
    const std::uint32_t palette = r.attribute.file[p & plane_enable];
    std::uint32_t index = (mode_control & ATTR_MODE_PALETTE_54_SELECT)
                              ? (palette & 0x0Fu) | ((colour_select & 0x03u) << 4)
                              : palette & PALETTE_BITS;
    index |= (colour_select & 0x0Cu) << 4;
    colours[p] = dac_colour(r, index);
  }
  return colours;
}

// Characters clocks beyond the display end are fetched for panning; the line buffer holds the
// widest frame plus two characters.
constexpr int LINE_CAPACITY = Vga::MAX_FRAME_WIDTH + 2 * 9;

// One picture, step by step: the frame's size from the CRT controller, the colours from the
// attribute controller and the DAC, the memory addresses the CRT controller fetches, and one scan
// line at a time, character clock by character clock.
class Renderer {
 public:
  Renderer(const Vga::Registers& registers, const std::vector<PlaneWord>& planes)
      : r_(registers), cr_(registers.crtc.file), planes_(planes) {
    measure();
    load_colours();
    set_up_addressing();
    set_up_text();
  }

  int width() const { return width_; }
  int height() const { return height_; }

  // The whole picture; with `rows`, where each of its rows comes from (none for a blank screen).
  void render(Frame& frame, std::vector<LivePicture::Row>* rows = nullptr) {
    frame.width = width_;
    frame.height = height_;
    frame.pixels.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    if (rows) rows->assign(static_cast<std::size_t>(height_), LivePicture::Row{});
    const bool blank = (r_.sequencer.file[SEQ_CLOCKING_MODE] & CLOCKING_SCREEN_OFF) ||
                       !(cr_[CRTC_MODE_CONTROL] & CRTC_MODE_TIMING_ENABLE);
    if (blank || !(r_.attribute.index & ATTR_PALETTE_ADDRESS_SOURCE)) {
      const std::uint32_t fill = blank ? 0 : dac_colour(r_.attribute.file[ATTR_OVERSCAN]);
      std::fill(frame.pixels.begin(), frame.pixels.end(), fill);
      return;
    }
    if (rows) {
      scan<true>(frame, rows->data());
    } else {
      scan<false>(frame, nullptr);
    }
  }

  // Row `y` of `frame` drawn again from where `row` says it comes from.
  void redraw(Frame& frame, int y, const LivePicture::Row& row) {
    LivePicture::Row unused = row;
    draw_line<false>(
        row.row_start, row.row_scan, row.shift,
        frame.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_),
        unused);
  }

  // Text modes read the glyphs of either character map for every row: [first, last] of each.
  bool reads_glyphs() const { return !graphics_mode_; }
  std::pair<std::uint32_t, std::uint32_t> map_a() const { return {map_a_, map_a_ + 0x1FFF}; }
  std::pair<std::uint32_t, std::uint32_t> map_b() const { return {map_b_, map_b_ + 0x1FFF}; }

 private:
  std::uint32_t dac_colour(std::uint32_t index) const { return pc::dac_colour(r_, index); }

  // The frame's size: character clocks times dots across, scan lines down, each logical line
  // counted once however often it repeats.
  void measure() {
    const std::uint32_t mode_control = r_.attribute.file[ATTR_MODE_CONTROL];
    graphics_mode_ = (mode_control & ATTR_MODE_GRAPHICS) != 0;
    eight_bit_ = graphics_mode_ && (mode_control & ATTR_MODE_EIGHT_BIT) != 0;
    dots_ = graphics_mode_ || (r_.sequencer.file[SEQ_CLOCKING_MODE] & CLOCKING_8_DOTS) ? 8 : 9;
    const int columns = static_cast<int>(cr_[CRTC_HORIZONTAL_DISPLAY_END]) + 1;
    const std::uint32_t overflow = cr_[CRTC_OVERFLOW];
    const auto scan_lines = static_cast<int>((cr_[CRTC_VERTICAL_DISPLAY_END] |
                                              ((overflow & OVERFLOW_VERTICAL_DISPLAY_END_8) << 7) |
                                              ((overflow & OVERFLOW_VERTICAL_DISPLAY_END_9) << 3)) +
                                             1);
    double_scan_ = (cr_[CRTC_MAX_SCAN_LINE] & MAX_SCAN_DOUBLE_SCAN) != 0;
    max_scan_ = cr_[CRTC_MAX_SCAN_LINE] & MAX_SCAN_LINE;
    const std::uint32_t crtc_mode = cr_[CRTC_MODE_CONTROL];
    substitutes_ = (crtc_mode & CRTC_MODE_NO_CGA_SUBSTITUTE) == 0 ||
                   (crtc_mode & CRTC_MODE_NO_HERCULES_SUBSTITUTE) == 0;
    repeat_ = double_scan_ ? 2 : 1;
    if (graphics_mode_ && !substitutes_) repeat_ *= static_cast<int>(max_scan_) + 1;
    width_ = std::min(columns * dots_ / (eight_bit_ ? 2 : 1), Vga::MAX_FRAME_WIDTH);
    height_ = std::clamp(scan_lines / repeat_, 1, Vga::MAX_FRAME_HEIGHT);
  }

  // The 16 attribute colours and, for 256-colour pixels, the 256 DAC colours.
  void load_colours() {
    colours_ = attribute_colours(r_);
    if (eight_bit_) {
      const std::uint32_t plane_enable = r_.attribute.file[ATTR_PLANE_ENABLE] & PLANE_ENABLE_BITS;
      std::array<std::uint32_t, 16> nibbles{};
      for (std::uint32_t p = 0; p < 16; ++p)
        nibbles[p] = r_.attribute.file[p & plane_enable] & 0x0Fu;
      for (std::uint32_t b = 0; b < 256; ++b) {
        colours256_[b] = dac_colour((nibbles[b >> 4] << 4) | nibbles[b & 0x0Fu]);
      }
    }
  }

  // CRT controller addressing and horizontal pel panning.
  void set_up_addressing() {
    const std::uint32_t underline = cr_[CRTC_UNDERLINE_LOCATION];
    const std::uint32_t crtc_mode = cr_[CRTC_MODE_CONTROL];
    doubleword_ = (underline & UNDERLINE_DOUBLEWORD) != 0;
    word_ = !doubleword_ && !(crtc_mode & CRTC_MODE_BYTE);
    wrap_bit_ = (crtc_mode & CRTC_MODE_ADDRESS_WRAP) ? 15 : 13;
    count_shift_ = (underline & UNDERLINE_COUNT_BY_4)   ? 2
                   : (crtc_mode & CRTC_MODE_COUNT_BY_2) ? 1
                                                        : 0;
    row_offset_ = 2u * cr_[CRTC_OFFSET];
    start_ = ((cr_[CRTC_START_ADDRESS_HIGH] << 8) | cr_[CRTC_START_ADDRESS_LOW]) +
             ((cr_[CRTC_PRESET_ROW_SCAN] >> PRESET_BYTE_PANNING_SHIFT) & 3u);
    line_compare_ = static_cast<int>(cr_[CRTC_LINE_COMPARE] |
                                     ((cr_[CRTC_OVERFLOW] & OVERFLOW_LINE_COMPARE_8) << 4) |
                                     ((cr_[CRTC_MAX_SCAN_LINE] & MAX_SCAN_LINE_COMPARE_9) << 3));

    // Horizontal pel panning, in frame pixels.
    const std::uint32_t pel = r_.attribute.file[ATTR_HORIZONTAL_PAN] & HORIZONTAL_PAN_BITS;
    if (eight_bit_) {
      pan_ = static_cast<int>((pel >> 1) & 0x03u);
    } else if (dots_ == 9) {
      pan_ = pel >= 8 ? 0 : static_cast<int>(pel) + 1;
    } else {
      pan_ = static_cast<int>(pel & 0x07u);
    }
    const std::uint32_t gc_mode = r_.graphics.file[GC_MODE];
    shift_mode_ = (gc_mode & MODE_SHIFT_256) ? 2 : (gc_mode & MODE_SHIFT_INTERLEAVED) ? 1 : 0;
  }

  // Character maps, blinking, the line graphics extension, the underline and the cursor.
  void set_up_text() {
    const std::uint32_t map_select = r_.sequencer.file[SEQ_CHARACTER_MAP];
    map_a_ = CHARACTER_MAPS[((map_select >> 2) & 0x03u) | ((map_select >> 3) & 0x04u)];
    map_b_ = CHARACTER_MAPS[(map_select & 0x03u) | ((map_select >> 2) & 0x04u)];
    const std::uint32_t mode_control = r_.attribute.file[ATTR_MODE_CONTROL];
    blink_ = (mode_control & ATTR_MODE_BLINK) != 0;
    line_graphics_ = (mode_control & ATTR_MODE_LINE_GRAPHICS) != 0;
    underline_ = cr_[CRTC_UNDERLINE_LOCATION] & UNDERLINE_LINE;
    cursor_on_ = !(cr_[CRTC_CURSOR_START] & CURSOR_OFF);
    cursor_start_ = cr_[CRTC_CURSOR_START] & CURSOR_START_LINE;
    cursor_end_ = cr_[CRTC_CURSOR_END] & CURSOR_END_LINE;
    cursor_ = (cr_[CRTC_CURSOR_LOCATION_HIGH] << 8) | cr_[CRTC_CURSOR_LOCATION_LOW];
  }

  // The plane offset the CRT controller fetches for memory address counter `ma` (16 bits).
  std::uint32_t address(std::uint32_t ma, std::uint32_t row_scan) const {
    std::uint32_t a = ma;
    if (doubleword_) {
      a = (ma << 2) | ((ma >> 14) & 0x03u);
    } else if (word_) {
      a = (ma << 1) | ((ma >> wrap_bit_) & 0x01u);
    }
    const std::uint32_t crtc_mode = cr_[CRTC_MODE_CONTROL];
    if (!(crtc_mode & CRTC_MODE_NO_CGA_SUBSTITUTE)) {
      a = (a & ~0x2000u) | ((row_scan & 0x01u) << 13);
    }
    if (!(crtc_mode & CRTC_MODE_NO_HERCULES_SUBSTITUTE)) {
      a = (a & ~0x4000u) | ((row_scan & 0x02u) << 13);
    }
    return a & 0xFFFFu;
  }

  // A graphics character clock: the colours of its pixels at `dot`; returns how many.
  int graphics_clock(std::uint32_t word_value, std::uint32_t* dot) const {
    // Eight 4-bit values for the character clock, leftmost in byte 0.
    std::uint64_t values = 0;
    if (shift_mode_ == 2) {
      for (unsigned plane = 0; plane < 4; ++plane) {
        const std::uint64_t b = (word_value >> (8 * plane)) & 0xFFu;
        values |= ((b >> 4) | ((b & 0x0Fu) << 8)) << (16 * plane);
      }
    } else if (shift_mode_ == 1) {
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
    if (eight_bit_) {
      for (unsigned i = 0; i < 4; ++i) {
        const auto pair = static_cast<unsigned>((values >> (16 * i)) & 0x0F0Fu);
        dot[i] = colours256_[((pair & 0x0Fu) << 4) | (pair >> 8)];
      }
      return 4;
    }
    for (unsigned i = 0; i < 8; ++i) dot[i] = colours_[(values >> (8 * i)) & 0x0Fu];
    return 8;
  }

  // A text character clock: the character's glyph row in its foreground and background colours.
  int text_clock(std::uint32_t word_value, std::uint32_t ma, std::uint32_t row_scan,
                 std::uint32_t* dot) const {
    const std::uint32_t character = word_value & 0xFFu;
    const std::uint32_t attr = (word_value >> 8) & 0xFFu;
    const std::uint32_t map = (attr & 0x08u) ? map_a_ : map_b_;
    std::uint32_t glyph = (planes_[(map + character * 32 + row_scan) & 0xFFFFu].bits >> 16) & 0xFFu;
    if (row_scan == underline_ && (attr & 0x77u) == 0x01u) glyph = 0xFF;
    if (cursor_on_ && ma == cursor_ && row_scan >= cursor_start_ && row_scan <= cursor_end_) {
      glyph = 0xFF;
    }
    const std::uint32_t foreground = colours_[attr & 0x0Fu];
    const std::uint32_t background = colours_[(attr >> 4) & (blink_ ? 0x07u : 0x0Fu)];
    for (unsigned i = 0; i < 8; ++i) dot[i] = (glyph & (0x80u >> i)) ? foreground : background;
    if (dots_ == 9) {
      const bool extend = line_graphics_ && (character & 0xE0u) == 0xC0u;
      dot[8] = (extend && (glyph & 0x01u)) ? foreground : background;
    }
    return dots_;
  }

  // One scan line into `out`, the first `shift` pixels panned away; with Record, the lowest and
  // highest plane offsets it fetched widen `row`'s.
  template <bool Record>
  void draw_line(std::uint32_t row_start, std::uint32_t row_scan, int shift, std::uint32_t* out,
                 LivePicture::Row& row) {
    const int needed = width_ + shift;
    // Straight into `out` when the line is whole character clocks and not panned: no clock
    // reaches past it.
    const int per_clock = graphics_mode_ ? (eight_bit_ ? 4 : 8) : dots_;
    const bool direct = shift == 0 && width_ % per_clock == 0;
    std::uint32_t* const line = direct ? out : line_.data();
    int produced = 0;
    for (std::uint32_t clock = 0; produced < needed; ++clock) {
      const std::uint32_t ma = (row_start + (clock >> count_shift_)) & 0xFFFFu;
      const std::uint32_t offset = address(ma, row_scan);
      if constexpr (Record) {
        if (row.low > row.high) row.low = row.high = offset;
        row.low = std::min(row.low, offset);
        row.high = std::max(row.high, offset);
      }
      const std::uint32_t word_value = planes_[offset].bits;
      std::uint32_t* dot = line + produced;
      produced += graphics_mode_ ? graphics_clock(word_value, dot)
                                 : text_clock(word_value, ma, row_scan, dot);
    }
    if (!direct) std::copy_n(line_.data() + shift, width_, out);
  }

  // The scan lines from the top: the row scan counter, double scanning, the row start advancing
  // by the offset after the maximum scan line, and the line compare restarting at address 0.
  // With Record, each row's source goes into `rows`.
  template <bool Record>
  void scan(Frame& frame, LivePicture::Row* rows) {
    std::uint32_t row_start = start_;
    std::uint32_t row_scan = cr_[CRTC_PRESET_ROW_SCAN] & PRESET_ROW_SCAN;
    bool second_scan = false;
    int shift = pan_;
    int y = 0;
    LivePicture::Row unused;
    for (int line = 0; y < height_; ++line) {
      if (line % repeat_ == 0) {
        LivePicture::Row& row = Record ? rows[y] : unused;
        if constexpr (Record) row = {row_start, row_scan, shift};
        draw_line<Record>(
            row_start, row_scan, shift,
            frame.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_),
            row);
        ++y;
      }
      if (line == line_compare_) {
        row_start = 0;
        row_scan = 0;
        second_scan = false;
        if (r_.attribute.file[ATTR_MODE_CONTROL] & ATTR_MODE_PAN_COMPATIBILITY) shift = 0;
        continue;
      }
      if (double_scan_ && !second_scan) {
        second_scan = true;
        continue;
      }
      second_scan = false;
      if (row_scan == max_scan_) {
        row_scan = 0;
        row_start += row_offset_;
      } else {
        row_scan = (row_scan + 1) & 0x1Fu;
      }
    }
  }

  const Vga::Registers& r_;
  const std::array<std::uint32_t, CRTC_COUNT>& cr_;
  const std::vector<PlaneWord>& planes_;

  bool graphics_mode_ = false;
  bool eight_bit_ = false;
  int dots_ = 8;
  int width_ = 0;
  int height_ = 0;
  int repeat_ = 1;
  bool double_scan_ = false;
  std::uint32_t max_scan_ = 0;
  bool substitutes_ = false;

  std::array<std::uint32_t, 16> colours_{};
  std::array<std::uint32_t, 256> colours256_{};

  bool doubleword_ = false;
  bool word_ = false;
  unsigned wrap_bit_ = 13;
  unsigned count_shift_ = 0;
  std::uint32_t row_offset_ = 0;
  std::uint32_t start_ = 0;
  int line_compare_ = 0;
  int pan_ = 0;
  unsigned shift_mode_ = 0;

  std::uint32_t map_a_ = 0;
  std::uint32_t map_b_ = 0;
  bool blink_ = false;
  bool line_graphics_ = false;
  std::uint32_t underline_ = 0;
  bool cursor_on_ = false;
  std::uint32_t cursor_start_ = 0;
  std::uint32_t cursor_end_ = 0;
  std::uint32_t cursor_ = 0;

  std::array<std::uint32_t, LINE_CAPACITY> line_{};
};

}  // namespace

void Vga::render(Frame& frame) const { Renderer(registers_, planes_).render(frame); }

std::array<std::uint32_t, 16> Vga::colours() const { return attribute_colours(registers_); }

Vga::FrameSize Vga::frame_size() const {
  const Renderer renderer(registers_, planes_);
  return {renderer.width(), renderer.height()};
}

namespace {

// What of the registers and the DAC the picture depends on (see Renderer), as one list to compare.
void shaping(const Vga::Registers& r, std::vector<std::uint32_t>& out) {
  out.clear();
  out.push_back(r.sequencer.file[SEQ_CLOCKING_MODE]);
  out.push_back(r.sequencer.file[SEQ_CHARACTER_MAP]);
  out.push_back(r.graphics.file[GC_MODE]);
  out.insert(out.end(), r.crtc.file.begin(), r.crtc.file.end());
  out.insert(out.end(), r.attribute.file.begin(), r.attribute.file.end());
  out.push_back(r.attribute.index & ATTR_PALETTE_ADDRESS_SOURCE);
  out.push_back(r.dac.mask);
  for (const Vga::Rgb& colour : r.dac.table) out.push_back(to_rgb(colour));
}

// Plane words are compared and copied in blocks of this many.
constexpr std::uint32_t BLOCK_SHIFT = 6;
constexpr std::uint32_t BLOCK = 1u << BLOCK_SHIFT;
constexpr std::uint32_t RUN = 16;  // blocks compared at once first

}  // namespace

RowSpan Vga::update(LivePicture& picture) const {
  Renderer renderer(registers_, planes_);
  std::vector<std::uint32_t>& now = picture.shaping_now_;
  shaping(registers_, now);
  if (!picture.drawn_ || now != picture.shaping_) {
    // Drawn whole, with where each row comes from; room for the largest picture from the first,
    // so that a picture of another size does not move it.
    if (!picture.drawn_) {
      picture.frame_.pixels.reserve(std::size_t{MAX_FRAME_WIDTH} * MAX_FRAME_HEIGHT);
    }
    renderer.render(picture.frame_, &picture.rows_);
    picture.shaping_ = now;
    picture.planes_ = planes_;
    picture.read_.clear();
    for (const LivePicture::Row& row : picture.rows_) {
      if (row.low > row.high) continue;
      if (!picture.read_.empty() && row.low <= picture.read_.back().second + 1 &&
          row.high + 1 >= picture.read_.back().first) {
        picture.read_.back().first = std::min(picture.read_.back().first, row.low);
        picture.read_.back().second = std::max(picture.read_.back().second, row.high);
      } else {
        picture.read_.emplace_back(row.low, row.high);
      }
    }
    picture.glyphs_ = renderer.reads_glyphs() && !picture.read_.empty();
    if (picture.glyphs_) {
      picture.read_.push_back(renderer.map_a());
      picture.read_.push_back(renderer.map_b());
    }
    picture.drawn_ = true;
    return {0, picture.frame_.height};
  }

  // The blocks of plane words any row reads that changed, copied into the picture's planes, and
  // counted: changed[b + 1] - changed[a] blocks changed in blocks a to b.
  std::vector<std::uint32_t>& changed = picture.changed_;
  changed.assign(PLANE_SIZE / BLOCK + 1, 0);
  bool any = false;
  const auto same = [this, &picture](std::uint32_t block, std::uint32_t blocks) {
    const std::size_t at = std::size_t{block} << BLOCK_SHIFT;
    return std::memcmp(&planes_[at], &picture.planes_[at],
                       std::size_t{blocks} * BLOCK * sizeof(PlaneWord)) == 0;
  };
  for (const auto& [first, last] : picture.read_) {
    const std::uint32_t end = (last >> BLOCK_SHIFT) + 1;
    for (std::uint32_t block = first >> BLOCK_SHIFT; block < end;) {
      // Runs of blocks that stayed the same passed over whole, the usual case.
      const std::uint32_t run = std::min(end - block, RUN);
      if (same(block, run)) {
        block += run;
        continue;
      }
      for (const std::uint32_t stop = block + run; block < stop; ++block) {
        if (changed[block + 1] != 0 || same(block, 1)) continue;
        const std::size_t at = std::size_t{block} << BLOCK_SHIFT;
        std::memcpy(&picture.planes_[at], &planes_[at], BLOCK * sizeof(PlaneWord));
        changed[block + 1] = 1;
        any = true;
      }
    }
  }
  if (!any) return {};
  for (std::size_t block = 1; block < changed.size(); ++block) changed[block] += changed[block - 1];
  const auto touched = [&changed](std::pair<std::uint32_t, std::uint32_t> words) {
    return changed[(words.second >> BLOCK_SHIFT) + 1] != changed[words.first >> BLOCK_SHIFT];
  };
  const std::size_t count = picture.read_.size();
  const bool glyphs =
      picture.glyphs_ && (touched(picture.read_[count - 2]) || touched(picture.read_[count - 1]));
  RowSpan span{picture.frame_.height, 0};
  for (int y = 0; y < picture.frame_.height; ++y) {
    const LivePicture::Row& row = picture.rows_[static_cast<std::size_t>(y)];
    if (row.low > row.high || (!glyphs && !touched({row.low, row.high}))) continue;
    renderer.redraw(picture.frame_, y, row);
    span.first = std::min(span.first, y);
    span.last = y + 1;
  }
  return span.empty() ? RowSpan{} : span;
}

}  // namespace pc
